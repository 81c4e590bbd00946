// The digests of OpenSSL's libcrypto, which picks the processor's own
// instructions for each.
#include <openssl/evp.h>

#include "platform/hash_engine.h"

namespace platform::host {
namespace {

const EVP_MD* DigestOf(std::string_view name) {
    if (name == "md5") return EVP_md5();
    if (name == "sha1") return EVP_sha1();
    if (name == "sha256") return EVP_sha256();
    if (name == "sha512") return EVP_sha512();
    return nullptr;
}

}  // namespace

struct Digests {
    std::vector<EVP_MD_CTX*> contexts;
};

bool ComputesDigests() { return true; }

bool KnowsDigest(std::string_view name) { return DigestOf(name) != nullptr; }

Digests* StartDigests(const std::vector<std::string>& names, std::string& error) {
    auto* digests = new Digests;
    for (const std::string& name : names) {
        EVP_MD_CTX* context = EVP_MD_CTX_new();
        if (context != nullptr) digests->contexts.push_back(context);
        if (context == nullptr || EVP_DigestInit_ex(context, DigestOf(name), nullptr) != 1) {
            error = "cannot compute its " + name;
            DropDigests(digests);
            return nullptr;
        }
    }
    return digests;
}

void AddToDigests(Digests& digests, const std::uint8_t* bytes, std::size_t count) {
    for (EVP_MD_CTX* context : digests.contexts) EVP_DigestUpdate(context, bytes, count);
}

std::vector<std::string> FinishDigests(Digests& digests) {
    std::vector<std::string> hex;
    for (EVP_MD_CTX* context : digests.contexts) {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        EVP_DigestFinal_ex(context, digest, &length);
        hex.push_back(HexDigest(digest, length));
    }
    return hex;
}

void DropDigests(Digests* digests) {
    if (digests == nullptr) return;
    for (EVP_MD_CTX* context : digests->contexts) EVP_MD_CTX_free(context);
    delete digests;
}

}  // namespace platform::host
