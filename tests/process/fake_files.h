// A file system in memory for the commands' tests, with files that change
// under a command: they vanish, shrink or grow at a chosen point, the disk
// fills, a read or write fails, a file's permissions refuse it. It follows
// the kernel where a command can tell: an open file keeps its contents
// after its name is removed, and sees a truncation or a growth at once. A
// file created ("w+b") is a new one that takes its name when it is closed;
// a discarded one never does.
// While it exists it is the file system in use (files_use).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "process/files.h"

namespace test {

class FakeFiles final : public Files {
public:
    enum class Op { stat, open, read, write, close };

    FakeFiles();
    ~FakeFiles() override;
    FakeFiles(const FakeFiles&) = delete;
    FakeFiles& operator=(const FakeFiles&) = delete;

    // The directory. Paths are plain names; none is special.
    void put(const std::string& path, const std::vector<uint8_t>& bytes);
    // A file of size bytes that reads as zeros, holding no storage (a sparse
    // file), for sizes no test could fill.
    void put_sized(const std::string& path, uint64_t size);
    // A directory: stat finds no regular file there; it opens for reading
    // but reads nothing, and cannot be created over.
    void put_directory(const std::string& path);
    bool exists(const std::string& path) const;
    std::vector<uint8_t> contents(const std::string& path) const;
    // What the last file created under path and discarded held.
    std::vector<uint8_t> dropped(const std::string& path) const;
    uint64_t size(const std::string& path) const;
    // The name goes; a file open under it keeps its contents.
    void remove(const std::string& path);
    // Shortens or lengthens the file with zeros, as truncate(2) does.
    void resize(const std::string& path, uint64_t size);
    // Opening the file fails from now on, as for a file whose permissions
    // refuse this user.
    void deny(const std::string& path);

    // Bytes the disk can still take: a write that reaches the end of the
    // room is cut short there, and the next one moves nothing.
    uint64_t disk_room = UINT64_MAX;

    // Runs action once, right after the nth operation of kind op (counted
    // from 1) has done its work, before its caller sees the result.
    void after(Op op, unsigned nth, std::function<void()> action);
    // The nth operation of kind op fails: a stat finds nothing, an open
    // gives no file, a read or a write moves no byte, a close of a created
    // file leaves its name as it was. Discards count as closes.
    void fail(Op op, unsigned nth);

    // Every operation, one line each: "stat NAME", "stat NAME: none",
    // "open rb NAME", "open w+b NAME: refused", "read 16384: 100",
    // "write 8192: 8192", "close NAME", "close NAME: failed", "discard NAME".
    std::vector<std::string> log;
    // Files open now.
    unsigned open_count() const;

    bool stat(const char* path, uint64_t& size) override;
    File* open_to_read(const char* path) override;
    File* create(const char* path) override;

private:
    struct Node {
        std::vector<uint8_t> bytes;  // the stored part; beyond it, up to size, zeros
        uint64_t size = 0;
        bool regular = true;
        bool denied = false;
    };
    class Handle;
    friend class Handle;

    // Counts the operation; true when it is to fail.
    bool begin(Op op);
    void end(Op op);
    Node& node(const std::string& path) const;
    File* open(const char* path, const char* mode, bool create);

    std::map<std::string, std::shared_ptr<Node>> names_;
    std::map<std::string, std::shared_ptr<Node>> dropped_;
    std::vector<std::unique_ptr<Handle>> handles_;
    struct Point {
        Op op;
        unsigned nth;
        std::function<void()> action;
    };
    std::vector<Point> actions_;
    std::vector<Point> failures_;
    std::map<Op, unsigned> counts_;
};

}  // namespace test
