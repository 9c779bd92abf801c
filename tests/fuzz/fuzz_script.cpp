// libFuzzer target: the script view against its plain model, read back,
// and walked by the run loop and by the converter's step, on any input.
#include "fuzz_check.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string difference = script_fuzz_check(data, size);
    if (!difference.empty()) {
        fprintf(stderr, "%s\n", difference.c_str());
        abort();
    }
    return 0;
}
