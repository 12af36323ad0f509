// Records events into a history file one after another, as a program recording its
// transfers would, and says on stdout which it recorded: "recorded UUID" once each is on the
// disk. Tests run several at once, or kill one at any moment.
//   tevra_history_writer FILE COUNT NAME
#include <QCoreApplication>

#include <cstdio>

#include "history/history_store.h"
#include "table/factory.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: tevra_history_writer FILE COUNT NAME\n");
        return 2;
    }
    const QString file = QString::fromLocal8Bit(argv[1]);
    const long count = std::strtol(argv[2], nullptr, 10);
    const QString name = QString::fromLocal8Bit(argv[3]);
    for (long i = 0; i < count; ++i) {
        QString why;
        const auto store = tevra::HistoryStore::openFile(file, &why);
        tevra::HistoryEvent e;
        e.uuid = QString("%1-%2").arg(name).arg(i);
        e.atMs = 1700000000000 + i;
        e.station = name;
        e.operatorName = "writer";
        e.program = "tevra_history_writer";
        e.linkKind = "usb";
        e.port = "/dev/null";
        e.operation = tevra::HistoryOperation::Batch;
        e.success = true;
        e.message = "Verify Success!";
        tevra::PagerTable t = tevra::factoryImage();
        t[300] = static_cast<std::uint8_t>(i);
        t[301] = static_cast<std::uint8_t>(i >> 8);
        t[302] = static_cast<std::uint8_t>(name.size());
        e.after = t;
        if (!store || !store->record(e, &why)) {
            std::printf("failed %s\n", why.toLocal8Bit().constData());
            std::fflush(stdout);
            return 1;
        }
        std::printf("recorded %s\n", e.uuid.toLocal8Bit().constData());
        std::fflush(stdout);
    }
    return 0;
}
