// Sources of text lines: the input data file and the console. A line ends at
// LF, with a CR before it dropped; the last line may lack its LF. Bytes 26
// (end-of-file mark) and 0 at the very end of the source are not data.
#pragma once

#include <cstdio>
#include <istream>
#include <string>
#include <string_view>

namespace cohencell {

class LineSource {
public:
    explicit LineSource(std::string name) : name_(std::move(name)) {}
    virtual ~LineSource() = default;

    // Reads the next line into `line`; false at the end of the source.
    // Throws InputError when the underlying read fails.
    bool nextLine(std::string& line);

    // The number of the line last returned (1 for the first line).
    int lineNumber() const { return lineNumber_; }
    // How the source is named in messages ("ABC.TRV", "the console").
    const std::string& name() const { return name_; }
    // Why the last read failed, in the system's words.
    virtual std::string failureReason() const = 0;

protected:
    void restartNumbering() { lineNumber_ = 0; }
    // Next byte, or EOF; sets `failed` when the read itself failed.
    virtual int getByte(bool& failed) = 0;

private:
    std::string name_;
    int lineNumber_ = 0;
};

class FileLineSource : public LineSource {
public:
    FileLineSource(std::FILE* file, std::string name) : LineSource(std::move(name)), file_(file) {}
    void rewind();
    std::string failureReason() const override;

protected:
    int getByte(bool& failed) override;

private:
    std::FILE* file_;
    int errno_ = 0;
};

// Lines of a text held in memory.
class BytesLineSource : public LineSource {
public:
    BytesLineSource(std::string_view bytes, std::string name) : LineSource(std::move(name)), bytes_(bytes) {}
    std::string failureReason() const override { return "the read failed"; }

protected:
    int getByte(bool& failed) override;

private:
    std::string_view bytes_;
    std::size_t next_ = 0;
};

class StreamLineSource : public LineSource {
public:
    StreamLineSource(std::istream& in, std::string name) : LineSource(std::move(name)), in_(in) {}

    std::string failureReason() const override { return "the read failed"; }

protected:
    int getByte(bool& failed) override;

private:
    std::istream& in_;
};

}  // namespace cohencell
