#include <cstdio>

#include "app/cli_commands.h"

namespace tevra::cli {

int fail(const QString& message) {
    std::fprintf(stderr, "tevra-cli: %s\n", message.toLocal8Bit().constData());
    return 1;
}

}  // namespace tevra::cli
