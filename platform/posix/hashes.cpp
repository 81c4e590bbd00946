// Fixity hashes through OpenSSL's libcrypto, which picks the processor's
// own instructions for each.
#include <openssl/evp.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/hash_names.h"
#include "platform/host_tree.h"

namespace platform::tree {
namespace {

const EVP_MD* DigestOf(std::string_view name) {
    if (name == "md5") return EVP_md5();
    if (name == "sha1") return EVP_sha1();
    if (name == "sha256") return EVP_sha256();
    if (name == "sha512") return EVP_sha512();
    return nullptr;
}

struct ContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

}  // namespace

bool ComputesHashes() { return true; }

bool IsHashName(std::string_view name) { return DigestOf(name) != nullptr; }

bool HashBytes(std::uint64_t size, const ReadBytesAt& read, const std::vector<std::string>& names,
               std::vector<std::string>& digests, std::string& error) {
    std::vector<std::unique_ptr<EVP_MD_CTX, ContextFree>> contexts;
    for (const std::string& name : names) {
        contexts.emplace_back(EVP_MD_CTX_new());
        if (!contexts.back() || EVP_DigestInit_ex(contexts.back().get(), DigestOf(name), nullptr) != 1) {
            error = "cannot compute its " + name;
            return false;
        }
    }
    std::vector<std::uint8_t> piece(static_cast<std::size_t>(std::min<std::uint64_t>(kHashPiece, size)));
    std::uint64_t at = 0;
    while (at < size) {
        std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(kHashPiece, size - at));
        std::size_t got = read(at, piece.data(), wanted);
        if (got < wanted) {
            error = "could not be read whole for its hashes";
            return false;
        }
        for (auto& context : contexts) EVP_DigestUpdate(context.get(), piece.data(), got);
        at += got;
    }
    digests.clear();
    for (auto& context : contexts) {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        EVP_DigestFinal_ex(context.get(), digest, &length);
        digests.push_back(HexDigest(digest, length));
    }
    return true;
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
