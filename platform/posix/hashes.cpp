// The digests of OpenSSL's libcrypto, which picks the processor's own
// instructions for each.
#include <dlfcn.h>
#include <openssl/evp.h>

#include "platform/hash_engine.h"

namespace platform::host {
namespace {

// libcrypto is loaded only when a hash is asked for: most runs need none,
// and its loading costs every start half a millisecond.
struct Crypto {
    decltype(&::EVP_md5) md5 = nullptr;
    decltype(&::EVP_sha1) sha1 = nullptr;
    decltype(&::EVP_sha256) sha256 = nullptr;
    decltype(&::EVP_sha512) sha512 = nullptr;
    decltype(&::EVP_MD_CTX_new) newContext = nullptr;
    decltype(&::EVP_DigestInit_ex) init = nullptr;
    decltype(&::EVP_DigestUpdate) update = nullptr;
    decltype(&::EVP_DigestFinal_ex) finish = nullptr;
    decltype(&::EVP_MD_CTX_free) freeContext = nullptr;
};

// The field's own type drives the cast, so nothing checks that the name matches the field it is
// paired with. A symbol the library lacks leaves the field null, which LoadCrypto tests for once
// all are looked up.
template <typename Function>
void Find(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(::dlsym(library, name));
}

// Null when the host has none.
const Crypto* LoadCrypto() {
    // The lambda runs at the first call only, and its result is kept either way: after a failed
    // load, later calls get null without trying again.
    static const Crypto* loaded = [] {
        static Crypto crypto;
        // The library is never closed, since the pointers taken from it must stay valid for the
        // rest of the run.
        void* library = ::dlopen(WP_CRYPTO_NAME, RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) return static_cast<const Crypto*>(nullptr);
        Find(library, "EVP_md5", crypto.md5);
        Find(library, "EVP_sha1", crypto.sha1);
        Find(library, "EVP_sha256", crypto.sha256);
        Find(library, "EVP_sha512", crypto.sha512);
        Find(library, "EVP_MD_CTX_new", crypto.newContext);
        Find(library, "EVP_DigestInit_ex", crypto.init);
        Find(library, "EVP_DigestUpdate", crypto.update);
        Find(library, "EVP_DigestFinal_ex", crypto.finish);
        Find(library, "EVP_MD_CTX_free", crypto.freeContext);
        // One missing function rejects the whole table, so code that holds a Crypto can call any
        // field without testing it.
        bool whole = crypto.md5 && crypto.sha1 && crypto.sha256 && crypto.sha512 && crypto.newContext &&
                     crypto.init && crypto.update && crypto.finish && crypto.freeContext;
        return whole ? static_cast<const Crypto*>(&crypto) : nullptr;
    }();
    return loaded;
}

// Names match exactly, in lower case. KnowsDigest repeats this list so that it can answer without
// loading libcrypto; a digest added to one must be added to the other.
const EVP_MD* DigestOf(const Crypto& crypto, std::string_view name) {
    if (name == "md5") return crypto.md5();
    if (name == "sha1") return crypto.sha1();
    if (name == "sha256") return crypto.sha256();
    if (name == "sha512") return crypto.sha512();
    return nullptr;
}

}  // namespace

struct Digests {
    const Crypto* crypto = nullptr;
    // One context for each name asked for, in the same order. They belong to this struct, and
    // DropDigests frees them.
    std::vector<EVP_MD_CTX*> contexts;
};

bool ComputesDigests() { return true; }

bool KnowsDigest(std::string_view name) {
    return name == "md5" || name == "sha1" || name == "sha256" || name == "sha512";
}

// All or nothing: a single name that fails gives up the contexts already made. The caller owns the
// result and hands it to DropDigests when done.
Digests* StartDigests(const std::vector<std::string>& names, std::string& error) {
    const Crypto* crypto = LoadCrypto();
    if (crypto == nullptr) {
        error = "cannot compute its hashes: " WP_CRYPTO_NAME " is missing";
        return nullptr;
    }
    auto* digests = new Digests{crypto, {}};
    for (const std::string& name : names) {
        EVP_MD_CTX* context = crypto->newContext();
        // Stored before init is tried, so that DropDigests also frees a context whose init fails.
        if (context != nullptr) digests->contexts.push_back(context);
        if (context == nullptr || crypto->init(context, DigestOf(*crypto, name), nullptr) != 1) {
            error = "cannot compute its " + name;
            DropDigests(digests);
            return nullptr;
        }
    }
    return digests;
}

// One pass over the data feeds all the digests. Pieces must come in file order, but their sizes do
// not matter.
void AddToDigests(Digests& digests, const std::uint8_t* bytes, std::size_t count) {
    for (EVP_MD_CTX* context : digests.contexts) digests.crypto->update(context, bytes, count);
}

// The results stand in the order of the names given to StartDigests. The contexts take no more
// data afterwards, yet still have to be freed by DropDigests.
std::vector<std::string> FinishDigests(Digests& digests) {
    std::vector<std::string> hex;
    for (EVP_MD_CTX* context : digests.contexts) {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        // length becomes the digest's own size, such as 16 for md5 or 64 for sha512, so only the
        // filled part of the buffer is turned into hex.
        digests.crypto->finish(context, digest, &length);
        hex.push_back(HexDigest(digest, length));
    }
    return hex;
}

void DropDigests(Digests* digests) {
    if (digests == nullptr) return;
    for (EVP_MD_CTX* context : digests->contexts) digests->crypto->freeContext(context);
    delete digests;
}

}  // namespace platform::host
