// SPDX-License-Identifier: Apache-2.0
// Times Apache Commons Validator's own validity routines over the corpora in a directory.
//
// usage: java -cp commons-validator.jar:. CommonsHarness CORPUS_DIR SECONDS
// Prints one JSON object: alias -> {function, calls_per_second, valid_share}.
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.function.Predicate;
import org.apache.commons.validator.routines.CreditCardValidator;
import org.apache.commons.validator.routines.CreditCardValidator.CreditCardRange;
import org.apache.commons.validator.routines.IBANValidator;
import org.apache.commons.validator.routines.ISINValidator;
import org.apache.commons.validator.routines.InetAddressValidator;
import org.apache.commons.validator.routines.checkdigit.ABANumberCheckDigit;
import org.apache.commons.validator.routines.checkdigit.CUSIPCheckDigit;
import org.apache.commons.validator.routines.checkdigit.LuhnCheckDigit;
import org.apache.commons.validator.routines.checkdigit.SedolCheckDigit;

public final class CommonsHarness {
  private record Peer(String function, Predicate<String> check) {}

  // For routines that read the bare number: spaces and dashes removed first, inside the call.
  private static Predicate<String> stripped(Predicate<String> check) {
    return s -> check.test(s.replace(" ", "").replace("-", ""));
  }

  public static void main(String[] args) throws Exception {
    Path directory = Path.of(args[0]);
    double seconds = Double.parseDouble(args[1]);
    CreditCardValidator unionPay =
        new CreditCardValidator(new CreditCardRange[] {
            new CreditCardRange("622126", "622925", new int[] {16, 19})});
    Map<String, Peer> covered = new LinkedHashMap<>();
    covered.put("luhn10", new Peer("LuhnCheckDigit.isValid (separators removed)",
        stripped(LuhnCheckDigit.LUHN_CHECK_DIGIT::isValid)));
    covered.put("cupc", new Peer("CreditCardValidator(622126-622925) (separators removed)",
        stripped(unionPay::isValid)));
    covered.put("rtn", new Peer("ABANumberCheckDigit.isValid",
        ABANumberCheckDigit.ABAN_CHECK_DIGIT::isValid));
    covered.put("cusip", new Peer("CUSIPCheckDigit.isValid",
        CUSIPCheckDigit.CUSIP_CHECK_DIGIT::isValid));
    covered.put("isin", new Peer("ISINValidator.isValid", ISINValidator.getInstance(false)::isValid));
    covered.put("sedol", new Peer("SedolCheckDigit.isValid",
        SedolCheckDigit.SEDOL_CHECK_DIGIT::isValid));
    covered.put("iban", new Peer("IBANValidator.isValid (separators removed)",
        stripped(IBANValidator.getInstance()::isValid)));
    covered.put("ip", new Peer("InetAddressValidator.isValidInet4Address",
        InetAddressValidator.getInstance()::isValidInet4Address));

    StringBuilder out = new StringBuilder("{");
    for (Map.Entry<String, Peer> entry : covered.entrySet()) {
      Path file = directory.resolve(entry.getKey() + ".txt");
      if (!Files.exists(file)) continue;
      List<String> corpus = Files.readAllLines(file, StandardCharsets.UTF_8);
      String[] texts = corpus.toArray(new String[0]);
      Predicate<String> check = entry.getValue().check();
      long sink = 0;
      long warmEnd = System.nanoTime() + 300_000_000L;  // let the JIT compile the routine
      while (System.nanoTime() < warmEnd) for (String s : texts) sink += check.test(s) ? 1 : 0;
      long calls = 0;
      long valid = 0;
      long start = System.nanoTime();
      double elapsed;
      for (;;) {
        for (String s : texts) valid += check.test(s) ? 1 : 0;
        calls += texts.length;
        elapsed = (System.nanoTime() - start) / 1e9;
        if (elapsed >= seconds) break;
      }
      if (out.length() > 1) out.append(',');
      out.append(String.format("\"%s\":{\"function\":\"%s\",\"calls_per_second\":%.1f,"
              + "\"valid_share\":%.4f,\"sink\":%d}",
          entry.getKey(), entry.getValue().function(), calls / elapsed, (double) valid / calls,
          sink % 2));
    }
    System.out.println(out.append('}'));
  }
}
