// Fixity hashes through the host's own cryptography (CNG).
#include "platform/windows/host_headers.h"

#include <bcrypt.h>

#include <algorithm>
#include <vector>

#include "platform/hash_names.h"
#include "platform/host_tree.h"

namespace platform::tree {
namespace {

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

void Release(std::vector<Digest>& digests) {
    for (Digest& digest : digests) {
        if (digest.hash != nullptr) ::BCryptDestroyHash(digest.hash);
        if (digest.algorithm != nullptr) ::BCryptCloseAlgorithmProvider(digest.algorithm, 0);
    }
}

}  // namespace

bool IsHashName(std::string_view name) { return AlgorithmOf(name) != nullptr; }

bool HashFile(const HostFile& file, const std::vector<std::string>& names, std::vector<std::string>& digests,
              std::string& error) {
    std::vector<Digest> running(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        Digest& digest = running[i];
        DWORD got = 0;
        if (!BCRYPT_SUCCESS(::BCryptOpenAlgorithmProvider(&digest.algorithm, AlgorithmOf(names[i]), nullptr, 0)) ||
            !BCRYPT_SUCCESS(::BCryptGetProperty(digest.algorithm, BCRYPT_HASH_LENGTH, reinterpret_cast<PUCHAR>(&digest.length),
                                                sizeof digest.length, &got, 0)) ||
            !BCRYPT_SUCCESS(::BCryptCreateHash(digest.algorithm, &digest.hash, nullptr, 0, nullptr, 0, 0))) {
            error = "cannot compute its " + names[i];
            Release(running);
            return false;
        }
    }
    thread_local std::vector<std::uint8_t> piece;
    piece.resize(kHashPiece);
    std::uint64_t at = 0;
    bool whole = true;
    while (whole && at < file.size) {
        std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(kHashPiece, file.size - at));
        std::size_t got = ReadFileAt(file, at, piece.data(), wanted);
        whole = got == wanted;
        for (Digest& digest : running) ::BCryptHashData(digest.hash, piece.data(), static_cast<ULONG>(got), 0);
        at += got;
    }
    digests.clear();
    for (Digest& digest : running) {
        std::vector<std::uint8_t> value(digest.length);
        ::BCryptFinishHash(digest.hash, value.data(), digest.length, 0);
        digests.push_back(HexDigest(value.data(), value.size()));
    }
    Release(running);
    if (!whole) error = "could not be read whole for its hashes";
    return whole;
}

}  // namespace platform::tree
