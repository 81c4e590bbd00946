// The digests of the host's own cryptography (CNG).
#include "platform/windows/host_headers.h"

#include <bcrypt.h>

#include <algorithm>
#include <vector>

#include "platform/hash_engine.h"

namespace platform::host {
namespace {

// The host's cryptography is loaded only when a hash is asked for: most
// runs need none, and loading it brings in a great deal of the host.
struct Cng {
    // The types come from the header's declarations, but nothing here calls those functions
    // directly; every call goes through these pointers.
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
    // Stays null when the library does not export the name; LoadCng checks for that.
    function = reinterpret_cast<Function>(reinterpret_cast<void*>(::GetProcAddress(library, name)));
}

// Null when the host has none.
const Cng* LoadCng() {
    // Runs once, at the first call, and a failure is remembered as well. The library is never
    // freed, because the pointers lead into it.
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
        // All or nothing: one missing function makes the whole set null, so the code below calls
        // through the pointers without checking each.
        bool whole = cng.openAlgorithm && cng.getProperty && cng.createHash && cng.hashData && cng.finishHash &&
                     cng.destroyHash && cng.closeAlgorithm;
        return whole ? static_cast<const Cng*>(&cng) : nullptr;
    }();
    return loaded;
}

// Names match exactly and in lower case: "sha256" is known, "SHA256" is not.
const wchar_t* AlgorithmOf(std::string_view name) {
    if (name == "md5") return BCRYPT_MD5_ALGORITHM;
    if (name == "sha1") return BCRYPT_SHA1_ALGORITHM;
    if (name == "sha256") return BCRYPT_SHA256_ALGORITHM;
    if (name == "sha512") return BCRYPT_SHA512_ALGORITHM;
    return nullptr;
}

// A null handle means that step was not reached, which is how DropDigests knows what to release.
struct Digest {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    DWORD length = 0;
};

}  // namespace

struct Digests {
    const Cng* cng = nullptr;
    std::vector<Digest> running;
};

bool ComputesDigests() { return true; }

bool KnowsDigest(std::string_view name) { return AlgorithmOf(name) != nullptr; }

// The caller owns the result and must hand it to DropDigests. Names should have passed KnowsDigest
// first.
Digests* StartDigests(const std::vector<std::string>& names, std::string& error) {
    const Cng* cng = LoadCng();
    if (cng == nullptr) {
        error = "cannot compute its hashes: the host's cryptography is missing";
        return nullptr;
    }
    // Every entry exists with null handles before the first is opened, so a failure midway can be
    // cleaned up by DropDigests.
    auto* digests = new Digests{cng, std::vector<Digest>(names.size())};
    for (std::size_t i = 0; i < names.size(); ++i) {
        Digest& digest = digests->running[i];
        DWORD got = 0;
        // Each step needs the one before it. The length is in bytes: 32 for sha256, which gives 64
        // hex digits. With no buffer passed, CNG allocates the hash object itself.
        if (!BCRYPT_SUCCESS(cng->openAlgorithm(&digest.algorithm, AlgorithmOf(names[i]), nullptr, 0)) ||
            !BCRYPT_SUCCESS(cng->getProperty(digest.algorithm, BCRYPT_HASH_LENGTH, reinterpret_cast<PUCHAR>(&digest.length),
                                             sizeof digest.length, &got, 0)) ||
            !BCRYPT_SUCCESS(cng->createHash(digest.algorithm, &digest.hash, nullptr, 0, nullptr, 0, 0))) {
            error = "cannot compute its " + names[i];
            DropDigests(digests);
            return nullptr;
        }
    }
    return digests;
}

// Feeds every running digest from the same bytes, so the input is read once. Pieces count in call
// order: "ab" then "c" gives the digest of "abc".
void AddToDigests(Digests& digests, const std::uint8_t* bytes, std::size_t count) {
    for (Digest& digest : digests.running) {
        digests.cng->hashData(digest.hash, const_cast<PUCHAR>(bytes), static_cast<ULONG>(count), 0);
    }
}

// Results follow the order of the names given to StartDigests. Finishing closes the hashes to
// further data, so call it once, after the last AddToDigests; DropDigests is still needed.
std::vector<std::string> FinishDigests(Digests& digests) {
    std::vector<std::string> hex;
    for (Digest& digest : digests.running) {
        std::vector<std::uint8_t> value(digest.length);
        digests.cng->finishHash(digest.hash, value.data(), digest.length, 0);
        hex.push_back(HexDigest(value.data(), value.size()));
    }
    return hex;
}

void DropDigests(Digests* digests) {
    if (digests == nullptr) return;
    for (Digest& digest : digests->running) {
        // A hash is destroyed before the provider it was made from is closed.
        if (digest.hash != nullptr) digests->cng->destroyHash(digest.hash);
        if (digest.algorithm != nullptr) digests->cng->closeAlgorithm(digest.algorithm, 0);
    }
    delete digests;
}

}  // namespace platform::host
