# SPDX-License-Identifier: GPL-3.0-or-later
# The libFuzzer targets as tools/check and tools/fuzz build and run them. Run from the top of the
# checkout, with deps.sh sourced and the packages of LOUPEX_FUZZ_PACKAGES installed.

LOUPEX_FUZZ_PACKAGES=("${LOUPEX_BUILD_PACKAGES[@]}" clang libclang-rt-14-dev)
LOUPEX_FUZZ_TARGETS=(parser jpeg)
LOUPEX_FUZZ_BUILD=build-fuzz

# The sanitizers' settings, as for the sanitized tests.
export LSAN_OPTIONS="suppressions=$PWD/tools/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

loupex_build_fuzzers() {
    CC=clang CXX=clang++ cmake -S . -B "$LOUPEX_FUZZ_BUILD" -G Ninja -DLOUPEX_WERROR=ON \
        -DLOUPEX_TESTS=OFF -DLOUPEX_BENCH=OFF -DLOUPEX_FUZZ=ON \
        -DLOUPEX_SANITIZE=address,undefined >/dev/null
    cmake --build "$LOUPEX_FUZZ_BUILD" -j "$(nproc)" \
        --target fuzz_parser fuzz_jpeg make_parser_seeds
}

# Sets the array fuzz_options to the libFuzzer options target $1 runs with, merges included, and
# merge_options to what a merge adds.
loupex_fuzz_options() {
    merge_options=()
    # A unit that takes a minute is a hang; the slowest real ones (an 8192 x 8192 JPEG decoded
    # four times under the sanitizers) take seconds.
    fuzz_options=(-timeout=60)
    case "$1" in
    parser)
        # Streams longer than the receive ring's 131071 bytes from the first input on, so the
        # ring fills, wraps and refuses chunks.
        fuzz_options+=(-max_len=262144 -len_control=0)
        # Merged by the edges reached alone: counted by hits as well, nearly every long stream
        # looks new and the minimised corpus grows by megabytes in minutes.
        merge_options=(-use_counters=0) ;;
    jpeg)
        # The largest picture the microscope sends fits. libjpeg is not instrumented, so the
        # fuzzer does not learn its markers: the dictionary gives them.
        fuzz_options+=(-max_len=65536 -dict=fuzz/jpeg.dict) ;;
    *)
        echo "unknown fuzz target: $1 (known: ${LOUPEX_FUZZ_TARGETS[*]})" >&2
        return 1 ;;
    esac
}

# Copies the committed seeds of target $1 into folder $2 (keeping what is there), and for the
# parser the long seeds that make_parser_seeds writes.
loupex_seed_corpus() {
    mkdir -p "$2"
    cp -n fuzz/corpus/"$1"/* "$2"/
    if [ "$1" = parser ]; then
        "$LOUPEX_FUZZ_BUILD"/fuzz/make_parser_seeds "$2"
    fi
}
