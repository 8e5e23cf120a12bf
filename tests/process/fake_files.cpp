/*
 * Keeps a file system in memory where a path leads to a shared node and an open file holds the
 * node itself, so that removing or replacing a name leaves open files alone. Every stat, open,
 * read, write, close and discard runs between begin(), which counts it and tells whether it is to
 * fail, and end(), which runs the actions set for that count. The log line is added before end(),
 * so an action finds its operation already logged. A created file's node enters the directory only
 * at a close that succeeds.
 */
#include "tests/process/fake_files.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace test {

// The offset and the right to write belong to the handle, the bytes to the node it shares. The
// owner keeps handles after their close, so a late use meets a live object and is reported as a
// test failure.
class FakeFiles::Handle final : public File {
public:
    Handle(FakeFiles& owner, std::string path, std::shared_ptr<Node> node, bool writable)
        : owner_(owner), path_(std::move(path)), node_(std::move(node)), writable_(writable)
    {
    }

    size_t read(void* buffer, size_t size) override
    {
        EXPECT_TRUE(open_) << path_ << " read after its close";
        size_t done = 0;
        // begin() stands first in the condition so that a read is counted even when the handle is
        // closed or names a directory.
        if (!owner_.begin(Op::read) && open_ && node_->regular) {
            // The size is looked up at each read, so a resize shows at once. If the file shrank
            // below the offset, the loop does not run and the offset stays.
            const uint64_t end = std::min<uint64_t>(node_->size, offset_ + size);
            for (uint64_t at = offset_; at < end; ++at, ++done)
                static_cast<uint8_t*>(buffer)[done] = at < node_->bytes.size() ? node_->bytes[at] : 0;
            offset_ += done;
        }
        owner_.log.push_back("read " + std::to_string(size) + ": " + std::to_string(done));
        owner_.end(Op::read);
        return done;
    }

    size_t write(const void* buffer, size_t size) override
    {
        EXPECT_TRUE(open_) << path_ << " written after its close";
        size_t done = 0;
        if (!owner_.begin(Op::write) && open_ && writable_) {
            // Only bytes beyond the end of the file take room on the disk.
            const uint64_t growth = offset_ + size > node_->size ? offset_ + size - node_->size : 0;
            // With 20000 bytes of room, a first write of 16384 leaves 3616; a second one then has
            // growth 16384 and cut 3616, so done is 3616 and the room is 0.
            const uint64_t cut = std::min(growth, owner_.disk_room);
            done = size - static_cast<size_t>(growth - cut);
            owner_.disk_room -= cut;
            if (node_->bytes.size() < offset_ + done) node_->bytes.resize(offset_ + done);
            std::copy_n(static_cast<const uint8_t*>(buffer), done,
                        node_->bytes.begin() + static_cast<long>(offset_));
            offset_ += done;
            node_->size = std::max<uint64_t>(node_->size, offset_);
        }
        owner_.log.push_back("write " + std::to_string(size) + ": " + std::to_string(done));
        owner_.end(Op::write);
        return done;
    }

    // A created file takes its name at its close, unless the close fails.
    bool close() override
    {
        EXPECT_TRUE(open_) << path_ << " closed twice";
        const bool failed = owner_.begin(Op::close);
        open_ = false;
        // This replaces the node under the name, or brings back a name removed meanwhile. Handles
        // opened on the earlier node keep reading that one.
        if (writable_ && !failed) owner_.names_[path_] = node_;
        owner_.log.push_back("close " + path_ + (failed ? ": failed" : ""));
        owner_.end(Op::close);
        return !failed;
    }

    void discard() override
    {
        EXPECT_TRUE(open_) << path_ << " closed twice";
        // The answer is ignored, as a discard has no failure to report, but the call still uses up
        // one close in the count.
        owner_.begin(Op::close);
        open_ = false;
        if (writable_) owner_.dropped_[path_] = node_;
        owner_.log.push_back("discard " + path_);
        owner_.end(Op::close);
    }

    bool is_open() const { return open_; }

private:
    FakeFiles& owner_;
    std::string path_;
    std::shared_ptr<Node> node_;
    bool writable_;
    bool open_ = true;
    uint64_t offset_ = 0;
};

FakeFiles::FakeFiles() { files_use(this); }

// Passing nullptr puts the kernel's files back, so that the seam does not keep pointing at a
// destroyed object.
FakeFiles::~FakeFiles() { files_use(nullptr); }

// A fresh node is made even for a name in use: files already open keep the old contents, and an
// earlier deny() on the name no longer holds.
void FakeFiles::put(const std::string& path, const std::vector<uint8_t>& bytes)
{
    auto n = std::make_shared<Node>();
    n->bytes = bytes;
    n->size = bytes.size();
    names_[path] = n;
}

void FakeFiles::put_sized(const std::string& path, uint64_t size)
{
    auto n = std::make_shared<Node>();
    n->size = size;
    names_[path] = n;
}

void FakeFiles::put_directory(const std::string& path)
{
    auto n = std::make_shared<Node>();
    n->regular = false;
    names_[path] = n;
}

bool FakeFiles::exists(const std::string& path) const { return names_.count(path) != 0; }

// A missing name fails the test but still yields a blank node, so the caller can go on. The node
// is static and wiped at each miss, so changes made to it do not last.
FakeFiles::Node& FakeFiles::node(const std::string& path) const
{
    auto it = names_.find(path);
    if (it == names_.end()) {
        ADD_FAILURE() << "no file " << path;
        static Node none;
        none = Node{};
        return none;
    }
    return *it->second;
}

std::vector<uint8_t> FakeFiles::contents(const std::string& path) const
{
    const Node& n = node(path);
    std::vector<uint8_t> bytes = n.bytes;
    // The unstored tail is filled with zeros here, so this allocates the full size, even for a
    // file from put_sized().
    bytes.resize(n.size);
    return bytes;
}

std::vector<uint8_t> FakeFiles::dropped(const std::string& path) const
{
    auto it = dropped_.find(path);
    if (it == dropped_.end()) {
        ADD_FAILURE() << "no file dropped under " << path;
        return {};
    }
    std::vector<uint8_t> bytes = it->second->bytes;
    bytes.resize(it->second->size);
    return bytes;
}

uint64_t FakeFiles::size(const std::string& path) const { return node(path).size; }

void FakeFiles::remove(const std::string& path)
{
    EXPECT_TRUE(exists(path)) << "no file " << path << " to remove";
    names_.erase(path);
}

void FakeFiles::resize(const std::string& path, uint64_t size)
{
    Node& n = node(path);
    // Cutting the stored bytes makes a later growth read as zeros instead of the old data. Growing
    // changes the size alone and stores nothing.
    if (n.bytes.size() > size) n.bytes.resize(size);
    n.size = size;
}

// The mark sits on the node, so it concerns later opens; a handle already open goes on working.
void FakeFiles::deny(const std::string& path) { node(path).denied = true; }

void FakeFiles::after(Op op, unsigned nth, std::function<void()> action)
{
    actions_.push_back({op, nth, std::move(action)});
}

void FakeFiles::fail(Op op, unsigned nth) { failures_.push_back({op, nth, {}}); }

unsigned FakeFiles::open_count() const
{
    return static_cast<unsigned>(
        std::count_if(handles_.begin(), handles_.end(), [](const auto& h) { return h->is_open(); }));
}

// Counts are kept per kind of operation and start at 1, so a point set for a count already passed
// does not fire.
bool FakeFiles::begin(Op op)
{
    const unsigned n = ++counts_[op];
    return std::any_of(failures_.begin(), failures_.end(),
                       [&](const Point& p) { return p.op == op && p.nth == n; });
}

void FakeFiles::end(Op op)
{
    const unsigned n = counts_[op];
    // The action is moved out before it is called, so it cannot run a second time.
    for (Point& p : actions_)
        if (p.op == op && p.nth == n && p.action) std::exchange(p.action, nullptr)();
}

bool FakeFiles::stat(const char* path, uint64_t& size)
{
    bool found = false;
    if (!begin(Op::stat)) {
        auto it = names_.find(path);
        found = it != names_.end() && it->second->regular;
        // When nothing is found, the caller's size is left as it was.
        if (found) size = it->second->size;
    }
    log.push_back(std::string("stat ") + path + (found ? "" : ": none"));
    end(Op::stat);
    return found;
}

File* FakeFiles::open(const char* path, const char* mode, bool create)
{
    File* file = nullptr;
    if (!begin(Op::open)) {
        // A missing name opens only to create. An existing one must not be denied, and a directory
        // opens only to read.
        auto it = names_.find(path);
        // As on Linux, a directory opens for reading, but reads nothing.
        const bool opens =
            it != names_.end() ? !it->second->denied && (it->second->regular || !create) : create;
        if (opens) {
            // A created file is a new one, named only at its close.
            std::shared_ptr<Node> n = create ? std::make_shared<Node>() : it->second;
            // The create flag also becomes the handle's right to write. The owner keeps the
            // handle; the caller gets a plain pointer, valid as long as the FakeFiles.
            handles_.push_back(std::make_unique<Handle>(*this, path, n, create));
            file = handles_.back().get();
        }
    }
    log.push_back(std::string("open ") + mode + " " + path + (file ? "" : ": refused"));
    end(Op::open);
    return file;
}

File* FakeFiles::open_to_read(const char* path) { return open(path, "rb", false); }

File* FakeFiles::create(const char* path) { return open(path, "w+b", true); }

}  // namespace test
