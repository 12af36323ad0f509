// job boards: the station's board search.
#include <QCommandLineParser>

#include <cstdio>
#include <string>
#include <vector>

#include "app/cli_board_args.h"
#include "app/cli_board_session.h"
#include "app/cli_commands.h"
#include "jobs/lane_message.h"

namespace tevra::cli {

// Every answering device becomes one boardLine. The whole list is written with a single fwrite
// after the search ends, and finding no board is still success with nothing printed.
int runJobBoards(const QStringList& args) {
    QCommandLineParser p;
    p.setApplicationDescription(
        "The boards of tevra-station: asks every serial port (with --lpt: every parallel "
        "port) but the --skip ones whether a board answers, and prints one line per board: "
        "'usb DEVICE' or 'lpt DEVICE'. Ports a lane works on must be skipped: the question "
        "would cut into its transfer. Not meant to be run by hand.");
    p.addOption({"lpt", "ask the parallel ports"});
    p.addOption({"skip", "leave DEVICE alone (repeated for several)", "DEVICE"});
    int status = 0;
    if (!parseCommand(p, args, &status)) return status;
    if (!p.positionalArguments().isEmpty()) {
        return usageError(QString("%1: takes no arguments").arg(args.first()));
    }
    std::vector<std::string> skip;
    // Devices to skip are passed to findAll as bytes, the form in which they were given.
    for (const QString& device : p.values("skip")) skip.push_back(bytesFromArg(device));
    BoardTimings timings;
    if (!timingsFromEnvironment(args.first(), &timings, &status)) return status;
    // Without --lpt, the serial ports are the ones asked.
    const PortKind kind = p.isSet("lpt") ? PortKind::Lpt : PortKind::Usb;
    // The session has no trace and no history; it is used only for findAll.
    BoardSession s(kind, timings, nullptr, HistoryLocation::nowhere());
    s.boxes.quiet = true;
    QByteArray found;
    for (const std::string& device : s.link->findAll(skip)) {
        found += jobs::boardLine(QString::fromStdString(s.link->kindName()), device);
    }
    std::fwrite(found.constData(), 1, static_cast<std::size_t>(found.size()), stdout);
    return kExitSuccess;
}

}  // namespace tevra::cli
