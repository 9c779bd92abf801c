// Times the decoder alone, in process, over the message region of an image:
// the hot path without process start-up. The image is read from its file as
// the tool reads it and the output goes to /dev/null. Prints the best of N
// runs and the time per byte, on the vector path where the processor has
// it, or on the scalar path with --scalar. --path tells which path the tool
// takes on this processor.
// usage: decode_perf [--scalar] IMAGE TABLE [RUNS] | decode_perf --path
#include "converter.h"
#include "decoder_rig.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

int main(int argc, char **argv) {
    if (argc == 2 && std::string(argv[1]) == "--path") {
        printf("%s\n", vector_decoder_available() ? "vector (AVX-512 VBMI and VBMI2)"
                                                  : "scalar (no AVX-512 VBMI2 here)");
        return 0;
    }
    const bool scalar = argc > 1 && std::string(argv[1]) == "--scalar";
    if (scalar) {
        set_vector_decoder(false);
        argc--;
        argv++;
    }
    if (argc < 3) {
        fprintf(stderr, "usage: decode_perf [--scalar] IMAGE TABLE [RUNS] | decode_perf --path\n");
        return 2;
    }
    int runs = argc > 3 ? atoi(argv[3]) : 50;
    std::ifstream table_file(argv[2], std::ios::binary);
    std::ostringstream table;
    table << table_file.rdbuf();
    int null = open("/dev/null", O_WRONLY);
    if (!table_file || null < 0) {
        perror("decode_perf");
        return 1;
    }
    const output_sink sink = output_fd_sink(null);
    double best = 1e30;
    for (int i = 0; i < runs; i++) {
        int image = open(argv[1], O_RDONLY);
        if (image < 0) {
            perror(argv[1]);
            return 1;
        }
        rig::decoder_rig r(table.str(), 0, fd_source(image), &sink);
        image_seek(&r.state->image, HEADER_NAME_OFFSET);
        image_read(&r.state->image, r.state->header_name, HEADER_NAME_LENGTH);
        auto t0 = std::chrono::steady_clock::now();
        dump_messages(r.state.get(), MESSAGE_START, MESSAGE_END);
        output_flush(&r.state->out);
        auto t1 = std::chrono::steady_clock::now();
        close(image);
        double ms = std::chrono::duration<double, std::milli>(t1 - t0).count();
        best = ms < best ? ms : best;
    }
    double bytes = double(MESSAGE_END - MESSAGE_START + 1);
    printf("%-24s %-6s path, best of %d: %.3f ms, %.3f ns per region byte\n", argv[1],
           vector_decoder_enabled() ? "vector" : "scalar", runs, best, best * 1e6 / bytes);
    return 0;
}
