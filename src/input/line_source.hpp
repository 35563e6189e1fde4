// Sources of text lines: the input data file and the console. A line ends at
// LF, with a CR before it dropped; the last line may lack its LF. Bytes 26
// (end-of-file mark) and 0 at the very end of the source are not data.
#pragma once

#include <cstdio>
#include <istream>
#include <string>
#include <string_view>
#include <memory>

namespace cohencell {

class LineSource {
public:
    explicit LineSource(std::string name) : name_(std::move(name)) {}
    virtual ~LineSource() = default;

    // Reads the next line into `line`; false at the end of the source.
    // Throws InputError when the underlying read fails.
    bool nextLine(std::string& line);
    // The same without a copy where the line lies whole in the bytes held:
    // `line` then views them. It stays valid until the next read from the
    // source.
    bool nextLine(std::string_view& line);

    // The number of the line last returned (1 for the first line).
    int lineNumber() const { return lineNumber_; }
    // How the source is named in messages ("ABC.TRV", "the console").
    const std::string& name() const { return name_; }
    // Why the last read failed, in the system's words.
    virtual std::string failureReason() const = 0;

protected:
    // Starts again at the first line: the bytes held are dropped.
    void restart() {
        lineNumber_ = 0;
        next_ = end_ = nullptr;
    }
    void rename(std::string name) { name_ = std::move(name); }
    // The next bytes of the source: sets [data, data + size), size 0 at the
    // end; sets `failed` when the read itself failed. The bytes stay valid
    // until the next call.
    virtual void refill(const char*& data, std::size_t& size, bool& failed) = 0;

private:
    std::string name_;
    int lineNumber_ = 0;
    const char* next_ = nullptr;  // the bytes held, not yet returned
    const char* end_ = nullptr;
    std::string joined_;  // a line that nextLine(string_view&) had to put together
};

// Lines of a file, read in blocks of 64 KiB.
class FileLineSource : public LineSource {
public:
    FileLineSource(std::FILE* file, std::string name) : LineSource(std::move(name)), file_(file) {}
    std::FILE* file() const { return file_; }
    // Starts again at the first line, named `name` in messages from now on.
    // While no more than the first block was read, that block is handed out
    // again and the reading goes on from the stream: a file that fits one
    // block is not read twice, and a pipe, which cannot seek, starts over.
    void rewind();
    void rewind(std::string name);
    std::string failureReason() const override;

protected:
    void refill(const char*& data, std::size_t& size, bool& failed) override;
    // The next bytes of the stream, at most `capacity` (fread): a source that
    // checks what it reads (the limits on an input file) sees every byte
    // here once, in the order of the file, and may throw to stop the read.
    virtual std::size_t readBlock(char* buffer, std::size_t capacity);
    // The stream was put back to its start (a rewind that seeks): what
    // readBlock hands out next is the file's first byte again.
    virtual void streamRestarted() {}

private:
    std::FILE* file_;
    int errno_ = 0;
    std::unique_ptr<char[]> buffer_;  // left uninitialised: fread fills what is used
    std::size_t held_ = 0;            // bytes of the last block in buffer_
    int blocks_ = 0;                  // blocks read since the start of the file
    bool ended_ = false;              // the last block read ended at the end of the file
    bool again_ = false;              // the next refill hands out the block held once more
};

// Lines of a text held in memory.
class BytesLineSource : public LineSource {
public:
    BytesLineSource(std::string_view bytes, std::string name) : LineSource(std::move(name)), bytes_(bytes) {}
    std::string failureReason() const override { return "the read failed"; }

protected:
    void refill(const char*& data, std::size_t& size, bool& failed) override;

private:
    std::string_view bytes_;
    bool given_ = false;
};

class StreamLineSource : public LineSource {
public:
    StreamLineSource(std::istream& in, std::string name) : LineSource(std::move(name)), in_(in) {}

    std::string failureReason() const override { return "the read failed"; }

protected:
    // Only what the stream holds already, or one byte: a console line is
    // answered as it is typed, so the source never waits for more.
    void refill(const char*& data, std::size_t& size, bool& failed) override;

private:
    std::istream& in_;
    char buffer_[4096] = {};
};

}  // namespace cohencell
