# SPDX-License-Identifier: Apache-2.0
"""The current-rule validators from Python: their identities as the command line lists them,
and verdicts beside those of the catalogue validators they widen."""

import os
import subprocess

import pytest

import matchproof

CLI = os.environ["MATCHPROOF_CLI"]


def test_current_rules_are_the_command_lines_beyond_the_catalogue():
    listed = subprocess.run([CLI, "list"], capture_output=True, text=True, encoding="utf-8")
    # The part after the blank line: two lines of heading, the column names, the rows.
    beyond = listed.stdout.split("\n\n", 1)[1].splitlines()
    assert beyond[2].split() == ["ALIAS", "GUID", "NAME"]
    expected = [tuple(line.split(None, 2)) for line in beyond[3:]]
    rules = matchproof.current_rules()
    assert [(r.alias, r.guid, f"{r.name} (widens {r.widens})") for r in rules] == expected
    catalogue = {v.alias for v in matchproof.validators()}
    assert all(r.widens in catalogue and r.alias not in catalogue for r in rules)


@pytest.mark.parametrize(
    "current, catalogue, text",
    [
        ("iban-registry", "iban", "QA58DOHB00001234567890ABCDEFG"),
        ("es-nie", "sdni", "X2482300W"),
        ("cusip-cins", "cusip", "Y0488F100"),
        ("cz-birth-number", "cznhisn", "8801251680"),
        ("krrn-current", "krrn", "931112-6271351"),
        ("isrid-8", "isrid", "39337423"),
    ],
)
def test_only_the_current_rule_accepts_these_real_numbers(current, catalogue, text):
    assert matchproof.validate_current_rule(current, text) == matchproof.Result.VALID
    assert matchproof.validate_current_rule(current.upper(), text) == matchproof.Result.VALID
    assert matchproof.validate(catalogue, text) == matchproof.Result.INVALID
    assert matchproof.validate_current_rule(catalogue, text) == matchproof.Result.INVALID


def test_names_codes_and_errors():
    rule = matchproof.current_rules()[0]
    qatar = "QA58 DOHB 0000 1234 5678 90AB CDEF G"
    assert matchproof.validate_current_rule(rule.guid.strip("{}").lower(), qatar) == 0
    assert matchproof.validate_current_rule(rule.name, qatar) == 0
    clabe = matchproof.validate_current_rule("mclabe", "032180000118359710")
    assert clabe == matchproof.Result.CLABE_CHECK_DIGIT
    with pytest.raises(matchproof.UnknownValidatorError) as error:
        matchproof.validate_current_rule("iban-registr", qatar)
    assert error.value.closest[0] == "iban-registry"
    with pytest.raises(matchproof.UnknownValidatorError):
        matchproof.validate_current_rule("iban-registry\0", qatar)
    with pytest.raises(TypeError):
        matchproof.validate_current_rule("iban-registry", b"QA58")
    # Current-rule aliases are not the core library's: validate() does not know them.
    with pytest.raises(matchproof.UnknownValidatorError):
        matchproof.validate("iban-registry", qatar)
