#pragma once

#include <QDateTime>
#include <QString>

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace tevra {

// The record of a batch: one CSV line per pager (time, capcode written, result), appended to a
// file that outlives the program, so a shop can say afterwards which capcodes went out.
class BatchLog {
  public:
    enum class Result { WrittenAndVerified, WriteError, VerifyError };

    static constexpr std::string_view kFileName = "batch-log.csv";
    static constexpr std::string_view kHeader = "time,capcode,result";

    explicit BatchLog(QString path) : path_(std::move(path)) {}

    // batch-log.csv in the user's data folder for this program (QStandardPaths'
    // AppDataLocation), or an empty path when the system names no such folder.
    static QString defaultPath();

    const QString& path() const { return path_; }
    void setPath(QString path) { path_ = std::move(path); }

    // Appends one line, with the header line first when the file is new or empty, and hands
    // it to the disk before returning. Creates the folder when it is missing. Returns why the
    // line could not be written; the file then holds whole lines only.
    std::optional<QString> append(const QDateTime& time, std::string_view capcode,
                                  Result result) const;

    // The line as append writes it, without its line end.
    static std::string line(const QDateTime& time, std::string_view capcode, Result result);
    static std::string_view resultText(Result result);

  private:
    QString path_;
};

}  // namespace tevra
