// The lines between a station and its lane workers, read as untrusted input on both sides.
#include <gtest/gtest.h>

#include "jobs/lane_message.h"

namespace tevra::jobs {
namespace {

using Kind = LaneMessage::Kind;

// Each kind is encoded, checked to be exactly one newline-terminated line, decoded, and encoded
// again. Equal bytes on the second encoding show that no field the encoder writes is lost or
// altered by the decoder.
TEST(LaneMessage, EveryKindComesBackAsItWasSent) {
    std::vector<LaneMessage> all(10);
    all[0].kind = Kind::Ready;
    all[0].job = "abc";
    all[0].rows = 40;
    all[0].port = "/dev/ttyUSB1";
    all[0].link = "usb";
    all[0].runner = "r-1";
    all[0].pid = 4242;
    all[1].kind = Kind::Claimed;
    all[1].row = 7;
    all[1].rows = 40;
    all[1].capcodes = "1234507, 1500000";
    all[2].kind = Kind::Progress;
    all[2].row = 7;
    all[2].verifying = true;
    all[2].percent = 55;
    all[3].kind = Kind::Result;
    all[3].row = 7;
    all[3].passed = false;
    // The newline and the quotes in this text must be escaped by the encoder, or the
    // single-newline check in the loop fails for this message.
    all[3].message = "Verify Error!\nline two \"quoted\"";
    all[4].kind = Kind::None;
    all[5].kind = Kind::Gone;
    all[5].message = "gone";
    all[6].kind = Kind::Error;
    all[6].message = "history";
    all[7].kind = Kind::Bye;
    all[8].kind = Kind::ServerLost;
    all[8].kept = 2;
    all[8].message = "no connection to the server";
    all[9].kind = Kind::ServerBack;
    for (const LaneMessage& m : all) {
        const QByteArray line = encodeMessage(m);
        ASSERT_TRUE(line.endsWith('\n'));
        ASSERT_EQ(line.count('\n'), 1) << line.toStdString();
        QString why;
        const auto back = decodeMessage(line, &why);
        ASSERT_TRUE(back) << line.toStdString() << why.toStdString();
        EXPECT_EQ(encodeMessage(*back), line);
    }
    QString why;
    // Commands get a lighter check: decoding the encoded command must give back the same
    // enumerator.
    EXPECT_EQ(decodeCommand(encodeCommand(LaneCommand::Take), &why), LaneCommand::Take);
    EXPECT_EQ(decodeCommand(encodeCommand(LaneCommand::Stop), &why), LaneCommand::Stop);
}

// Each line is wrong in one way. It is empty, not JSON, or not an object; it names an unknown
// event; its row is 0, past rows, fractional or a string; its count is too large; its phase is
// unknown; its percent lies outside 0 to 100; its result word is not accepted or its message is
// missing; its pid is 0; or a required field is missing or negative.
TEST(LaneMessage, LinesThatAreNoMessageAreRefusedWithAReason) {
    const char* const lines[] = {
        "",
        "garbage",
        "[\"ready\"]",
        "{\"event\":\"explode\"}",
        "{\"event\":\"claimed\",\"row\":0,\"rows\":3,\"capcodes\":\"\"}",
        "{\"event\":\"claimed\",\"row\":4,\"rows\":3,\"capcodes\":\"\"}",
        "{\"event\":\"claimed\",\"row\":1.5,\"rows\":3,\"capcodes\":\"\"}",
        "{\"event\":\"claimed\",\"row\":\"1\",\"rows\":3,\"capcodes\":\"\"}",
        "{\"event\":\"claimed\",\"row\":1,\"rows\":1e300,\"capcodes\":\"\"}",
        "{\"event\":\"progress\",\"row\":1,\"phase\":\"erasing\",\"percent\":5}",
        "{\"event\":\"progress\",\"row\":1,\"phase\":\"writing\",\"percent\":101}",
        "{\"event\":\"progress\",\"row\":1,\"phase\":\"writing\",\"percent\":-1}",
        "{\"event\":\"result\",\"row\":1,\"result\":\"pass\",\"message\":\"\"}",
        "{\"event\":\"result\",\"row\":1,\"result\":\"PASS\"}",
        ("{\"event\":\"ready\",\"job\":\"j\",\"rows\":1,\"port\":\"p\",\"link\":\"usb\","
         "\"runner\":\"r\",\"pid\":0}"),
        "{\"event\":\"gone\"}",
        "{\"event\":\"server-lost\",\"message\":\"down\"}",
        "{\"event\":\"server-lost\",\"kept\":-1,\"message\":\"down\"}",
        "{\"event\":\"server-lost\",\"kept\":1}",
    };
    // Refusing is not enough on its own: `why` must also carry a non-empty reason for every line.
    for (const char* line : lines) {
        QString why;
        EXPECT_FALSE(decodeMessage(line, &why)) << line;
        EXPECT_FALSE(why.isEmpty()) << line;
    }
    QString why;
    // Here the event is valid, so only the kLaneLineMax bytes of the string field push the line
    // past the length limit.
    EXPECT_FALSE(decodeMessage(
        "{\"event\":\"none\",\"x\":\"" + QByteArray(kLaneLineMax, 'a') + "\"}", &why));
    // An unknown command name is refused, and so is a cmd given as a number rather than a string.
    EXPECT_FALSE(decodeCommand("{\"cmd\":\"erase\"}", &why));
    EXPECT_FALSE(decodeCommand("{\"cmd\":1}", &why));
}

// The board search's lines as the station reads them: each board found comes back as it was
// printed, and a line that names no board is passed over.
TEST(BoardLine, TheSearchsLinesComeBackAsPrintedAndOthersNameNoBoard) {
    // The third device path holds a blank, so the format must keep such a path whole through
    // printing and parsing.
    for (const auto& [link, device] :
         {std::pair{"usb", "/dev/ttyUSB0"}, std::pair{"lpt", "/tmp/x/parport0"},
          std::pair{"usb", "/tmp/a b/board"}}) {
        const QByteArray line = boardLine(link, device);
        EXPECT_TRUE(line.endsWith('\n')) << line.toStdString();
        // chopped(1) drops the trailing newline, because parseBoardLine is given the line without
        // it.
        const auto back = parseBoardLine(line.chopped(1));
        ASSERT_TRUE(back) << line.toStdString();
        EXPECT_EQ(back->link, link);
        EXPECT_EQ(back->port, device);
    }
    // These are refused: nothing at all, a link with no device, a leading blank, an unknown link
    // name, and a link written in capitals, so the link match is case-sensitive.
    for (const char* other : {"", "usb", "usb ", " /dev/ttyUSB0", "tty /dev/ttyUSB0",
                              "USB /dev/ttyUSB0", "no board found"}) {
        EXPECT_FALSE(parseBoardLine(other)) << other;
    }
}

// A usb board goes in as a separate --port argument and an lpt board as one --lpt= argument. The
// sixth field set to true appends --allow-reused-capcodes.
TEST(LaneArguments, TheStationsCommandLineNamesEveryPartOnce) {
    const QStringList usb =
        laneCommandLine({"w.job", "h.sqlite", "depot-1", "usb", "/dev/ttyUSB0", false});
    EXPECT_EQ(usb, (QStringList{"job", "lane", "w.job", "--history", "h.sqlite", "--station",
                                "depot-1", "--port", "/dev/ttyUSB0"}));
    const QStringList lpt = laneCommandLine(
        {"w.job", "postgresql://bench1@db/tevra", "d", "lpt", "/dev/parport0", true});
    EXPECT_EQ(lpt,
              (QStringList{"job", "lane", "w.job", "--history", "postgresql://bench1@db/tevra",
                           "--station", "d", "--lpt=/dev/parport0", "--allow-reused-capcodes"}));
}

}  // namespace
}  // namespace tevra::jobs
