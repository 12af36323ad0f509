// Every command takes its options before, between and after its other arguments, in either
// form (--name VALUE, --name=VALUE): each order of the same arguments does the same.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/cli_runner.h"
#include "integration/board_sim_process.h"
#include "support/qt_test_support.h"
#include "support/scratch_fixture.h"

namespace tevra {
namespace {

using test::BoardSimProcess;
using test::runCli;
using test::tableBytes;

// What a run left: its status, its streams, and the files it made.
struct Outcome {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
    std::map<QString, QByteArray> files;  // a table's bytes; of any other file, "written"

    bool operator==(const Outcome&) const = default;
};

void PrintTo(const Outcome& o, std::ostream* os) {
    *os << "status " << o.exitCode << ", out '" << o.out.toStdString() << "', err '"
        << o.err.toStdString() << "', files:";
    for (const auto& [name, bytes] : o.files) *os << " " << name.toStdString();
}

class CliArgumentOrder : public test::ScratchDirTest {
  protected:
    // Runs `args` with the outputs `made` removed first, and reads them back.
    Outcome run(const QStringList& args, const QStringList& made) {
        for (const QString& f : made) QFile::remove(path(f.toUtf8().constData()));
        const auto r = runCli(args);
        Outcome o{r.crashed ? -2 : r.exitCode, r.out, r.err, {}};
        if (args.first() == "ports") {
            // The machine's own ports are asked too, and another test's program may hold one
            // for a moment: of their lines only the number and the device are compared.
            static const QRegularExpression state(R"(^(\s*\d+\s+\S+)\s.*$)",
                                                  QRegularExpression::MultilineOption);
            o.out = QString::fromUtf8(o.out).replace(state, "\\1").toUtf8();
        }
        for (const QString& f : made) {
            const QString p = path(f.toUtf8().constData());
            if (!QFileInfo::exists(p)) continue;
            // A log, history or report holds times: that it was written is what counts.
            o.files[f] = f.endsWith(".tbl") ? readFile(p)
                                            : QByteArray(QFileInfo(p).size() > 0 ? "written" : "");
        }
        return o;
    }
};

TEST_F(CliArgumentOrder, EveryOrderOfTheSameArgumentsDoesTheSame) {
    const QByteArray table = tableBytes(6, 5);
    writeFile(path("t.tbl"), table);
    writeFile(path("u.tbl"), tableBytes(7, 5));
    writeFile(path("eeprom.bin"), table);
    // The pager holds FILE already: every write and verify finds the same pager.
    BoardSimProcess sim({"--load", path("eeprom.bin")});
    ASSERT_FALSE(sim.device().isEmpty());
    const QString d = sim.device();
    const QString t = path("t.tbl");
    const QString u = path("u.tbl");
    const QString f = path("f.tbl");
    const QString o = path("o.tbl");
    const QString r = path("r.tbl");
    const QString b = path("b.tbl");
    const QString log = path("t.log");
    const QString h = path("h.sqlite");
    const QString none = path("no-such-port");
    // A job of two pagers on a factory table, with a history of its own.
    ASSERT_EQ(runCli({"factory", path("jt.tbl")}).exitCode, 0);
    writeFile(path("j.job"),
              "name = Order\ntemplate = jt.tbl\nfirst_capcode = 1234567\ncount = 2\n");
    const QString j = path("j.job");
    const QString jh = path("jh.sqlite");
    const QString csv = path("j.csv");
    const struct {
        const char* name;
        std::vector<QStringList> orders;
        int status;
        QStringList made;  // files the command writes, by name in the scratch folder
    } cases[] = {
        {"factory", {{"factory", f}, {"factory", "--", f}}, 0, {"f.tbl"}},
        {"dump", {{"dump", t}, {"dump", "--", t}}, 0, {}},
        {"edit",
         {{"edit", t, "-o", o, "contrast=3", "logo=\"ABC\""},
          {"edit", "-o", o, t, "contrast=3", "logo=\"ABC\""},
          {"edit", t, "contrast=3", "--output=" + o, "logo=\"ABC\""},
          {"edit", "--output", o, t, "contrast=3", "logo=\"ABC\""}},
         0,
         {"o.tbl"}},
        {"ports", {{"ports", "--trace", log}, {"ports", "--trace=" + log}}, -1, {"t.log"}},
        {"read",
         {{"read", r, "--port", d, "--trace", log, "--history", h},
          {"read", "--port", d, r, "--trace", log, "--history=" + h},
          {"read", "--trace=" + log, "--history", h, "--port=" + d, r},
          {"read", "--port", d, "--trace", log, "--history", h, r}},
         0,
         {"r.tbl", "t.log"}},
        {"write",
         {{"write", t, "--backup", b, "--port", d, "--history", h},
          {"write", "--backup=" + b, t, "--port=" + d, "--history=" + h},
          {"write", "--history", h, "--port", d, "--backup", b, t}},
         0,
         {"b.tbl"}},
        {"verify",
         {{"verify", t, "--port", d, "--history", h},
          {"verify", "--history=" + h, "--port=" + d, t},
          {"verify", "--port", d, t, "--history", h}},
         0,
         {}},
        // --lpt without a device searches the parallel ports, wherever FILE stands.
        {"read --lpt",
         {{"read", "--lpt", r, "--trace", log, "--history", "off"},
          {"read", r, "--lpt", "--trace", log, "--history", "off"},
          {"read", "--trace", log, r, "--history", "off", "--lpt"}},
         -1,
         {"r.tbl", "t.log"}},
        {"write --lpt DEVICE",
         {{"write", t, "--lpt", none, "--backup", b},
          {"write", "--lpt", none, t, "--backup", b},
          {"write", "--backup", b, "--lpt=" + none, t},
          {"write", t, "--backup", b, "--lpt", none}},
         4,
         {"b.tbl"}},
        {"history",
         {{"history", "--limit", "2", "--format", "csv", "--history", h},
          {"history", "--format=csv", "--history=" + h, "--limit=2"}},
         0,
         {}},
        {"history show",
         {{"history", "show", "1", "--show-password", "--history", h},
          {"history", "show", "--history", h, "--show-password", "1"}},
         0,
         {}},
        {"history restore",
         {{"history", "restore", "1", o, "--history", h},
          {"history", "restore", "--history=" + h, "1", o}},
         0,
         {"o.tbl"}},
        {"diff",
         {{"diff", t, u, "--show-password"},
          {"diff", "--show-password", t, u},
          {"diff", t, "--show-password", u}},
         3,
         {}},
        {"job check",
         {{"job", "check", j, "--history", "off"}, {"job", "check", "--history=off", j}},
         0,
         {}},
        // Each run starts from a history of its own: both pagers are written every time.
        {"job run",
         {{"job", "run", j, "--port", d, "--yes", "--history", jh},
          {"job", "run", "--yes", "--port=" + d, j, "--history=" + jh},
          {"job", "run", "--history", jh, "--port", d, "--yes", j}},
         0,
         {"jh.sqlite"}},
        {"job status",
         {{"job", "status", j, "--history", jh}, {"job", "status", "--history=" + jh, j}},
         0,
         {}},
        {"job report",
         {{"job", "report", j, "--csv", csv, "--history", jh},
          {"job", "report", "--csv=" + csv, "--history=" + jh, j}},
         0,
         {"j.csv"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome first = run(c.orders.front(), c.made);
        if (c.status >= 0) {
            EXPECT_EQ(first.exitCode, c.status) << first.err.toStdString();
        } else {
            // A board search that finds none: no usage error either way.
            EXPECT_NE(first.exitCode, 2) << first.err.toStdString();
        }
        for (const QString& m : c.made) {
            if (m.endsWith(".log") || c.status == 0) continue;
            EXPECT_FALSE(first.files.contains(m)) << m.toStdString();
        }
        for (std::size_t i = 1; i < c.orders.size(); ++i) {
            EXPECT_EQ(run(c.orders[i], c.made), first) << c.orders[i].join(' ').toStdString();
        }
    }
    ASSERT_EQ(sim.stop(), 0);
}

}  // namespace
}  // namespace tevra
