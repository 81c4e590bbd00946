// Fixity hashes through the host's own cryptography (CNG).
#include "platform/windows/host_headers.h"

#include <bcrypt.h>

#include <algorithm>
#include <vector>

#include "platform/hash_names.h"
#include "platform/host_tree.h"

namespace platform::tree {
namespace {

// The host's cryptography is loaded only when a hash is asked for: most
// runs need none, and loading it brings in a great deal of the host.
struct Cng {
    decltype(&::BCryptOpenAlgorithmProvider) openAlgorithm = nullptr;
    decltype(&::BCryptGetProperty) getProperty = nullptr;
    decltype(&::BCryptCreateHash) createHash = nullptr;
    decltype(&::BCryptHashData) hashData = nullptr;
    decltype(&::BCryptFinishHash) finishHash = nullptr;
    decltype(&::BCryptDestroyHash) destroyHash = nullptr;
    decltype(&::BCryptCloseAlgorithmProvider) closeAlgorithm = nullptr;
};

template <typename Function>
void Find(HMODULE library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(reinterpret_cast<void*>(::GetProcAddress(library, name)));
}

// Null when the host has none.
const Cng* LoadCng() {
    static const Cng* loaded = [] {
        static Cng cng;
        HMODULE library = ::LoadLibraryW(L"bcrypt.dll");
        if (library == nullptr) return static_cast<const Cng*>(nullptr);
        Find(library, "BCryptOpenAlgorithmProvider", cng.openAlgorithm);
        Find(library, "BCryptGetProperty", cng.getProperty);
        Find(library, "BCryptCreateHash", cng.createHash);
        Find(library, "BCryptHashData", cng.hashData);
        Find(library, "BCryptFinishHash", cng.finishHash);
        Find(library, "BCryptDestroyHash", cng.destroyHash);
        Find(library, "BCryptCloseAlgorithmProvider", cng.closeAlgorithm);
        bool whole = cng.openAlgorithm && cng.getProperty && cng.createHash && cng.hashData && cng.finishHash &&
                     cng.destroyHash && cng.closeAlgorithm;
        return whole ? static_cast<const Cng*>(&cng) : nullptr;
    }();
    return loaded;
}

const wchar_t* AlgorithmOf(std::string_view name) {
    if (name == "md5") return BCRYPT_MD5_ALGORITHM;
    if (name == "sha1") return BCRYPT_SHA1_ALGORITHM;
    if (name == "sha256") return BCRYPT_SHA256_ALGORITHM;
    if (name == "sha512") return BCRYPT_SHA512_ALGORITHM;
    return nullptr;
}

struct Digest {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    DWORD length = 0;
};

void Release(const Cng& cng, std::vector<Digest>& digests) {
    for (Digest& digest : digests) {
        if (digest.hash != nullptr) cng.destroyHash(digest.hash);
        if (digest.algorithm != nullptr) cng.closeAlgorithm(digest.algorithm, 0);
    }
}

}  // namespace

bool ComputesHashes() { return true; }

bool IsHashName(std::string_view name) { return AlgorithmOf(name) != nullptr; }

bool HashBytes(std::uint64_t size, const ReadBytesAt& read, const std::vector<std::string>& names,
               std::vector<std::string>& digests, std::string& error) {
    const Cng* loaded = LoadCng();
    if (loaded == nullptr) {
        error = "cannot compute its hashes: the host's cryptography is missing";
        return false;
    }
    const Cng& cng = *loaded;
    std::vector<Digest> running(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        Digest& digest = running[i];
        DWORD got = 0;
        if (!BCRYPT_SUCCESS(cng.openAlgorithm(&digest.algorithm, AlgorithmOf(names[i]), nullptr, 0)) ||
            !BCRYPT_SUCCESS(cng.getProperty(digest.algorithm, BCRYPT_HASH_LENGTH, reinterpret_cast<PUCHAR>(&digest.length),
                                            sizeof digest.length, &got, 0)) ||
            !BCRYPT_SUCCESS(cng.createHash(digest.algorithm, &digest.hash, nullptr, 0, nullptr, 0, 0))) {
            error = "cannot compute its " + names[i];
            Release(cng, running);
            return false;
        }
    }
    std::vector<std::uint8_t> piece(static_cast<std::size_t>(std::min<std::uint64_t>(kHashPiece, size)));
    std::uint64_t at = 0;
    bool whole = true;
    while (whole && at < size) {
        std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(kHashPiece, size - at));
        std::size_t got = read(at, piece.data(), wanted);
        whole = got == wanted;
        for (Digest& digest : running) cng.hashData(digest.hash, piece.data(), static_cast<ULONG>(got), 0);
        at += got;
    }
    digests.clear();
    for (Digest& digest : running) {
        std::vector<std::uint8_t> value(digest.length);
        cng.finishHash(digest.hash, value.data(), digest.length, 0);
        digests.push_back(HexDigest(value.data(), value.size()));
    }
    Release(cng, running);
    if (!whole) error = "could not be read whole for its hashes";
    return whole;
}

bool HashFile(const HostFile& file, const std::vector<std::string>& names, std::vector<std::string>& digests,
              std::string& error) {
    std::string readError;
    bool whole = HashBytes(file.size, [&](std::uint64_t offset, std::uint8_t* into, std::size_t count) {
        return ReadFileAt(file, offset, into, count, readError);
    }, names, digests, error);
    if (!readError.empty()) error = "could not be read: " + readError;
    return whole && readError.empty();
}

}  // namespace platform::tree
