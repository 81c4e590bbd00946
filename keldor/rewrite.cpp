// The rebuilding of the prefix: one walk down the input's index chain to
// choose the entries, then one forward pass that writes the new file.
#include <algorithm>

#include "keldor/keldor.h"
#include "shared/chain.h"
#include "shared/console.h"

namespace {

// Reads the 50 bytes of the index block at the file's position (guarded: a
// block that the file cuts short ends the run with error 100).
IndexBlock ReadIndexBlock() {
    std::uint8_t bytes[kIndexBlockSize];
    platform::ReadBlock(Keldor.InputFile, bytes, sizeof bytes);
    return DecodeIndexBlock(bytes);
}

// The block at an offset, for the look down the chain for a loop; false
// when the file cuts it short, which is no failure there.
bool PeekIndexBlock(std::int32_t offset, IndexBlock& block) {
    std::uint8_t bytes[kIndexBlockSize];
    platform::SeekFile(Keldor.InputFile, static_cast<std::uint32_t>(offset));
    if (platform::ReadBlockCounted(Keldor.InputFile, bytes, sizeof bytes) < sizeof bytes) return false;
    block = DecodeIndexBlock(bytes);
    return true;
}

void Append(const KeptEntry& kept) {
    Keldor.KeptEntryTable[Keldor.KeptEntryCount++] = kept;
    Keldor.KeptDataLength += kept.dataSize;
}

void KeepEntry(const IndexBlock& block, int number) {
    KeptEntry kept;
    kept.entry = block.entries[static_cast<std::size_t>(number - 1)];
    kept.dataSize = kept.entry.packetLength;
    if (Keldor.IsDocument && kept.entry.packetType == kPacketGraphicImageData) {
        kept.dataSize = GraphicImageDataSize(kept.entry, Keldor.OriginalDocumentOffset);
    }
    Append(kept);
}

void KeepStandardFlags() {
    KeptEntry kept;
    kept.entry = DecodeEntry(Keldor.DefaultPrefix.data() + kDefaultFlagsEntryAt);
    kept.dataSize = kStandardDocumentFlagsSize;
    kept.standardFlags = true;
    Append(kept);
}

void ConsiderEntry(const IndexBlock& block, int number) {
    std::uint16_t type = block.entries[static_cast<std::size_t>(number - 1)].packetType;
    RepairLetters letters{Keldor.UseStandardFlags, Keldor.StripDeletedOnly, Keldor.KeepHashTable};
    switch (RebuildKeeps(type, letters)) {
        case Keeping::Keeps: KeepEntry(block, number); return;
        case Keeping::WritesStandardFlags: KeepStandardFlags(); return;
        case Keeping::Drops: return;
    }
}

// Walks the chain and returns the last block read, whose record 0 the new
// blocks copy; blocksEnd comes back as where the block that lies furthest
// ends.
IndexBlock ChooseEntries(std::int64_t& blocksEnd) {
    // A chain that leads back to a block already read ends as if it ended
    // at the block that leads back.
    std::int64_t blocksBeforeLoop = BlocksBeforeLoop(kFirstBlockOffset, [](std::int32_t at, std::int32_t& next) {
        IndexBlock block;
        if (!PeekIndexBlock(at, block)) return false;
        next = block.header.nextBlockOffset;
        return next != 0;
    });
    platform::SeekFile(Keldor.InputFile, static_cast<std::uint32_t>(kFirstBlockOffset));
    IndexBlock block;
    bool walkEnded = false;
    std::int64_t blocksRead = 0;
    std::uint32_t at = kFirstBlockOffset;
    blocksEnd = 0;
    while (!walkEnded && Keldor.KeptEntryCount < kKeptEntryLimit) {
        block = ReadIndexBlock();
        ++blocksRead;
        blocksEnd = std::max(blocksEnd, static_cast<std::int64_t>(at) + static_cast<std::int64_t>(kIndexBlockSize));
        std::int32_t next = block.header.nextBlockOffset;
        at = static_cast<std::uint32_t>(next);
        for (int number = 1; number <= kEntriesPerBlock; ++number) ConsiderEntry(block, number);
        walkEnded = next == 0 || blocksRead == blocksBeforeLoop;
        if (!walkEnded) platform::SeekFile(Keldor.InputFile, static_cast<std::uint32_t>(next));
    }
    while (Keldor.KeptEntryCount % kEntriesPerBlock != 0) Append(KeptEntry{});
    return block;
}

// The data behind one entry; the entry in the table still holds where it
// stands in the input.
void WritePacketData(const KeptEntry& kept) {
    if (kept.standardFlags) {
        platform::WriteBlock(Keldor.OutputFile, Keldor.DefaultPrefix.data() + kStandardDocumentFlagsAt,
                             kStandardDocumentFlagsSize);
    } else {
        CopyPacketData(kept.entry.packetOffset, kept.dataSize);
    }
}

}  // namespace

void RewritePrefix() {
    Keldor.KeptEntryTable = static_cast<KeptEntry*>(platform::TryAllocate(sizeof(KeptEntry) * kKeptEntryRoom));
    if (Keldor.KeptEntryTable == nullptr) FatalError(MakeText("Not enough memory"));
    Keldor.KeptEntryCount = 0;
    Keldor.KeptDataLength = 0;

    std::int64_t blocksEnd = 0;
    IndexBlock block = ChooseEntries(blocksEnd);
    // A copy that would lose the text, or begin it inside the prefix, or
    // hold an image entry that promises a reader bytes that are not there,
    // is no repair. A packet the copy cannot read before that ends the run
    // as it reads it. Either way the run leaves no file.
    std::size_t stopsAt = 0;
    if (FirstStop(Keldor.KeptEntryTable, Keldor.KeptEntryCount, Keldor.IsDocument, Keldor.OriginalDocumentOffset,
                  platform::FileSize(Keldor.InputFile), blocksEnd, stopsAt) == RebuildStop::TextLost) {
        FatalError(MakeText("Problem with input file"));
    }
    std::size_t blockCount = Keldor.KeptEntryCount / kEntriesPerBlock;

    std::uint8_t bytes[kIndexBlockSize];
    PrefixHeader header = Keldor.InputHeader;
    header.documentOffset = RebuiltDocumentOffset(blockCount, Keldor.KeptDataLength);
    EncodeHeader(header, bytes);
    platform::WriteBlock(Keldor.OutputFile, bytes, kHeaderSize);

    std::int64_t running = kFirstBlockOffset;
    const KeptEntry* kept = Keldor.KeptEntryTable;
    for (std::size_t b = 0; b < blockCount; ++b, kept += kEntriesPerBlock) {
        LayOutRebuiltBlock(kept, b + 1 == blockCount, running, block);
        EncodeIndexBlock(block, bytes);
        platform::WriteBlock(Keldor.OutputFile, bytes, kIndexBlockSize);
        for (std::size_t r = 0; r < kEntriesPerBlock; ++r) WritePacketData(kept[r]);
    }

    platform::Release(Keldor.KeptEntryTable);
    Keldor.KeptEntryTable = nullptr;
}

void CopyPacketData(std::int32_t sourceOffset, std::int64_t length) {
    platform::SeekFile(Keldor.InputFile, static_cast<std::uint32_t>(sourceOffset));
    // A length of 2 GiB or more as a count can never be read in full.
    if (length < 0) platform::FailShortRead(Keldor.InputFile);
    while (length > 0) {
        std::size_t chunk = static_cast<std::size_t>(std::min<std::int64_t>(length, kCopyBufferSize));
        platform::ReadBlock(Keldor.InputFile, Keldor.CopyBuffer.data(), chunk);
        platform::WriteBlock(Keldor.OutputFile, Keldor.CopyBuffer.data(), chunk);
        length -= static_cast<std::int64_t>(chunk);
    }
}

// The text up to the end of the input; a short read is its end, not a
// failure. The layer moves it in pieces of its own, larger than the copy
// buffer, and leaves the input's holes as holes.
void CopyDocumentBody() {
    platform::SeekFile(Keldor.InputFile, static_cast<std::uint32_t>(Keldor.OriginalDocumentOffset));
    platform::CopyRestOfFile(Keldor.InputFile, Keldor.OutputFile);
}
