#!/usr/bin/env bash
# Prints the sample Data folder of the normal build when it is complete, else nothing: the
# sanitizer and fuzz builds copy it rather than run their slow instrumented data tool again.
cd "$(dirname "$0")/.."
if [ -f build/Data/.stamp ]; then echo "$PWD/build/Data"; fi
