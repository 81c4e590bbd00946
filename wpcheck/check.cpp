#include "wpcheck/check.h"

#include <algorithm>
#include <array>
#include <exception>
#include <new>
#include <vector>

#include "platform/host_tree.h"

namespace wpcheck {
namespace {

constexpr std::size_t kWindow = ReadWindows::kWindowBytes;
using Window = ReadWindows::Window;

// The bytes read from the host, for the run's summary.
std::size_t ReadFromHost(const platform::tree::HostFile& file, std::uint64_t offset, std::uint8_t* into, std::size_t count,
                           std::uint64_t& bytesRead) {
    std::size_t got = platform::tree::ReadFileAt(file, offset, into, count);
    bytesRead += got;
    return got;
}

std::size_t ReadThrough(const platform::tree::HostFile& file, ReadWindows& cache, std::uint64_t offset, std::uint8_t* into,
                        std::size_t count, std::uint64_t& bytesRead) {
    if (offset >= file.size) return 0;
    count = static_cast<std::size_t>(std::min<std::uint64_t>(count, file.size - offset));
    for (Window& window : cache.windows) {
        if (offset >= window.start && offset + count <= window.start + window.held) {
            window.used = ++cache.clock;
            std::copy_n(window.bytes.data() + (offset - window.start), count, into);
            return count;
        }
    }
    std::uint64_t start = offset - offset % kWindow;
    if (count > kWindow || offset + count > start + kWindow) return ReadFromHost(file, offset, into, count, bytesRead);
    Window* oldest = &cache.windows[1];
    for (std::size_t i = 2; i < cache.windows.size(); ++i) {
        if (cache.windows[i].used < oldest->used) oldest = &cache.windows[i];
    }
    oldest->bytes.resize(kWindow);
    oldest->start = start;
    oldest->held = ReadFromHost(file, start, oldest->bytes.data(), kWindow, bytesRead);
    oldest->used = ++cache.clock;
    if (offset >= start + oldest->held) return 0;
    std::size_t got = std::min<std::size_t>(count, static_cast<std::size_t>(start + oldest->held - offset));
    std::copy_n(oldest->bytes.data() + (offset - start), got, into);
    return got;
}

void Analyse(const platform::tree::HostFile& file, RecordWriter& writer, ReadWindows& cache, std::uint64_t& bytesRead) {
    for (Window& window : cache.windows) window.held = 0;
    Window& first = cache.windows[0];
    first.bytes.resize(kWindow);
    first.start = 0;
    first.held = ReadFromHost(file, 0, first.bytes.data(), static_cast<std::size_t>(std::min<std::uint64_t>(file.size, kWindow)),
                              bytesRead);
    AnalyseFile(file.size, [&](std::uint64_t offset, std::uint8_t* into, std::size_t count) {
        return ReadThrough(file, cache, offset, into, count, bytesRead);
    }, writer);
}

}  // namespace

bool CheckJob(const Job& job, Format format, Sink& sink, ReadWindows& windows, PictureFacts* picture,
              const std::vector<std::string>& hashNames) {
    RecordWriter writer = StartRecord(format, sink, job.path, picture);
    writer.attributes = job.attributes;
    writer.id = job.number;
    if (!hashNames.empty()) writer.hashNames = &hashNames;
    if (!job.skipped.empty()) {
        WriteSkipped(writer, job.skipped);
        return false;
    }
    std::string error = job.error;
    platform::tree::HostFile file;
    bool opened = error.empty() && platform::tree::OpenForReading(job.path, file, error);
    writer.modified = file.modified;
    writer.modifiedKnown = opened;
    // The hashes come first: a file that cannot be read whole is no file
    // whose prefix can be vouched for either.
    if (opened && !hashNames.empty() && !platform::tree::HashFile(file, hashNames, writer.digests, error)) {
        platform::tree::Close(file);
        opened = false;
    }
    std::uint64_t bytesRead = opened && !hashNames.empty() ? file.size : 0;
    if (opened) {
        try {
            Analyse(file, writer, windows, bytesRead);
            sink.summary.bytesRead = bytesRead;
            platform::tree::Close(file);
            return true;
        } catch (const std::bad_alloc&) {
            error = "could not be analysed: out of memory";
        } catch (const std::exception& failure) {
            error = std::string("could not be analysed: ") + failure.what();
        }
        platform::tree::Close(file);
        // What was written of the record so far is taken back, unless part
        // of it has gone on already; then the record ends with the error.
        if (!sink.spilled) sink.text.clear();
        if (sink.spilled) sink.text += format == Format::Csv ? "\r\n" : "\n";
        writer = StartRecord(format, sink, job.path, picture);
        writer.attributes = job.attributes;
        writer.id = job.number;
        writer.modified = file.modified;
        writer.modifiedKnown = true;
        if (!hashNames.empty()) writer.hashNames = &hashNames;
        sink.summary = RecordSummary{};
        sink.summary.bytesRead = bytesRead;
    }
    WriteUnreadable(writer, error);
    return false;
}

}  // namespace wpcheck
