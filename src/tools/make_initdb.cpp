// Build step: writes the template database initlink.mdb with the program's own schema code.
#include "core/Database.h"
#include "core/Schema.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT\n", argv[0]);
        return 2;
    }
    try {
        auto db = core::Database::create(argv[1]);
        core::createMultiPageObjects(*db);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
