#include <cstdio>
#include <iostream>

#include "app/cli_commands.h"

namespace tevra::cli {

int fail(const QString& message) {
    std::fprintf(stderr, "tevra-cli: %s\n", message.toLocal8Bit().constData());
    return 1;
}

bool parseFileCommand(QCommandLineParser& p, const QStringList& args, QString* file, int* status) {
    p.addHelpOption();
    p.addPositionalArgument("FILE", "table file (.tbl)");
    if (!p.parse(args)) {
        *status = fail(p.errorText());
        return false;
    }
    if (p.isSet("help")) {
        std::cout << p.helpText().toStdString();
        *status = 0;
        return false;
    }
    const QStringList pos = p.positionalArguments();
    if (pos.size() != 1) {
        *status = fail(QString("%1: expected one FILE argument").arg(args.first()));
        return false;
    }
    *file = pos.first();
    return true;
}

}  // namespace tevra::cli
