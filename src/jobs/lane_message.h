#pragma once

// What a station and one of its lane workers say to each other: one JSON object a line.
// The station sends commands (take the next row, stop); the worker answers with what happens
// on its board. Both sides read the other's lines as untrusted input.

#include <QByteArray>
#include <QString>

#include <QStringList>

#include <cstdint>
#include <optional>
#include <string>

namespace tevra::jobs {

enum class LaneCommand : std::uint8_t { Take, Stop };

// A line longer than this is no message (a worker never writes one).
inline constexpr int kLaneLineMax = 16384;

QByteArray encodeCommand(LaneCommand command);
std::optional<LaneCommand> decodeCommand(const QByteArray& line, QString* why);

struct LaneMessage {
    enum class Kind : std::uint8_t {
        Ready,     // the board answered: job, rows, port, link, runner, pid
        Claimed,   // row of rows taken: row, rows, capcodes
        Progress,  // verifying or not, percent
        Result,    // row passed or not, with the board's message; recorded already
        None,      // no row is open now
        Gone,      // the board no longer answers (or never did): message; the worker ends
        Error,     // what stops the worker (the history, a line it could not read): message
        Bye,       // stopped as asked
        // The history's server is lost: kept pagers wait in this PC's spool (message: why).
        // The worker takes no row until ServerBack; a take sent before is answered then.
        ServerLost,
        ServerBack,  // the server answers again and the spool was sent
    };
    Kind kind = Kind::Error;
    int row = 0;
    int rows = 0;
    QString capcodes;
    bool verifying = false;
    int percent = 0;
    bool passed = false;
    QString message;
    QString job;
    QString port;
    QString link;
    QString runner;
    std::int64_t pid = 0;
    int kept = 0;
};

// One line, newline included.
QByteArray encodeMessage(const LaneMessage& m);
// nullopt with `why` for a line that is no well-formed message.
std::optional<LaneMessage> decodeMessage(const QByteArray& line, QString* why);

// How a station starts a lane worker: `tevra-cli job lane JOB --history H --station S
// (--port DEVICE | --lpt=DEVICE) [--allow-reused-capcodes]`. The worker's parser takes its
// options by the names below; --port and --lpt are those of every command that drives a board.
struct LaneArguments {
    QString job;
    QString history;  // a file, or a server's URL without its password
    QString station;
    QString link;  // "usb" or "lpt"
    QString port;
    bool allowReused = false;
};
inline constexpr char kLaneVerb[] = "lane";
inline constexpr char kLaneHistoryOption[] = "history";
inline constexpr char kLaneStationOption[] = "station";
inline constexpr char kLaneAllowReusedOption[] = "allow-reused-capcodes";
// The program's arguments for a lane, "job" and "lane" first.
QStringList laneCommandLine(const LaneArguments& a);

// The station's board search, `tevra-cli job boards`, prints one line per board found:
// "usb DEVICE" or "lpt DEVICE".
inline constexpr char kBoardsVerb[] = "boards";
QByteArray boardLine(const QString& link, const std::string& device);
struct FoundBoard {
    QString link;  // "usb" or "lpt"
    QString port;
};
// nullopt for a line that names no board.
std::optional<FoundBoard> parseBoardLine(const QByteArray& line);

}  // namespace tevra::jobs
