# SPDX-License-Identifier: Apache-2.0
import os
import sys

# The module under test is the one in the source tree, next to this directory.
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
