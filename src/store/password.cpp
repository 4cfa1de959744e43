/*
 * Keeps the unlock password as a salted PBKDF2-HMAC-SHA-256 record in a JSON file and checks typed
 * passwords against it. Saving draws a new random salt, derives the key and replaces the file.
 * Checking reads the file again each time, parses and validates the record, derives a key with the
 * stored salt and rounds, and compares it with the stored hash. The caller's last sound record is
 * carried between checks and stands in only when the file cannot be read.
 */
#include "store/password.h"
#include <windows.h>
#include <bcrypt.h>
#include <nlohmann/json.hpp>
#include <limits>
#include "store/base64.h"
#include "store/files.h"
#include "win/layer.h"
#include "win/unicase.h"

namespace store {

namespace {

// Only the file's key is lower-cased, so name must be given in lower case; "Salt" and "SALT" then
// both match "salt".
bool sameKey(const std::string& key, const char* name) {
    return win::toLower(key) == name;
}

// The system's crypto library is loaded at the first derivation, not at every start: the
// lock screen only needs it once a password is typed, the tray only to set one.
template <class Function> Function bcrypt(const char* name) {
    return win::systemFunction<Function>(L"bcrypt.dll", name);
}

// The HMAC-SHA-256 provider lives for the whole process.
BCRYPT_ALG_HANDLE hmacSha256() {
    // The static is initialised once, even with several threads calling. A failure is kept as
    // well: the handle then stays null and every later derivation in this process returns nullopt.
    static BCRYPT_ALG_HANDLE alg = [] {
        static const auto open =
            bcrypt<decltype(&BCryptOpenAlgorithmProvider)>("BCryptOpenAlgorithmProvider");
        BCRYPT_ALG_HANDLE h = nullptr;
        if (!open || !BCRYPT_SUCCESS(open(&h, BCRYPT_SHA256_ALGORITHM, nullptr, BCRYPT_ALG_HANDLE_HMAC_FLAG)))
            h = nullptr;
        return h;
    }();
    return alg;
}

} // namespace

std::wstring storePath() {
    return joinPath(appDir(), L"password.json");
}

bool hasPassword() {
    return pathExists(storePath());
}

// Unlike hasPassword, this tells a missing file from one that cannot be looked at: only the two
// not-found errors mean absent, while a denied access, for example, is unknown.
Presence passwordPresence() {
    if (GetFileAttributesW(storePath().c_str()) != INVALID_FILE_ATTRIBUTES) return Presence::present;
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? Presence::absent : Presence::unknown;
}

std::optional<std::string> pbkdf2(std::string_view password, std::string_view salt, int64_t iterations,
                                  size_t length) {
    if (length == 0) return std::string();
    BCRYPT_ALG_HANDLE alg = hmacSha256();
    static const auto derive = bcrypt<decltype(&BCryptDeriveKeyPBKDF2)>("BCryptDeriveKeyPBKDF2");
    if (!alg || !derive) return std::nullopt;
    std::string key(length, '\0');
    auto bytes = [](std::string_view s) { return reinterpret_cast<PUCHAR>(const_cast<char*>(s.data())); };
    // A count below 1 is raised to 1, since the system function refuses zero iterations and a
    // negative value would turn into a huge unsigned one.
    NTSTATUS status =
        derive(alg, bytes(password), static_cast<ULONG>(password.size()), bytes(salt),
               static_cast<ULONG>(salt.size()), static_cast<ULONGLONG>(iterations < 1 ? 1 : iterations),
               reinterpret_cast<PUCHAR>(key.data()), static_cast<ULONG>(length), 0);
    if (!BCRYPT_SUCCESS(status)) return std::nullopt;
    return key;
}

// Nothing is escaped: the salt and hash must be Base64, whose characters never include a quote or
// a backslash.
std::string recordJson(const record& r) {
    return R"({"salt":")" + r.Salt + R"(","hash":")" + r.Hash + R"(","rounds":)" + std::to_string(r.Rounds) +
           "}";
}

std::optional<record> parseRecord(std::string_view text) {
    try {
        // With exceptions switched off, malformed text comes back as a discarded value; the catch
        // below covers what else can throw, such as a failed allocation.
        auto j = nlohmann::json::parse(text, nullptr, false);
        if (j.is_discarded()) return std::nullopt;
        record r;
        // A bare null parses to an empty record, which usable then refuses for its empty hash.
        if (j.is_null()) return r;
        if (!j.is_object()) return std::nullopt;
        for (const auto& [key, v] : j.items()) {
            if (v.is_null()) continue; // null leaves a member empty
            if (sameKey(key, "salt") || sameKey(key, "hash")) {
                if (!v.is_string()) return std::nullopt;
                (sameKey(key, "salt") ? r.Salt : r.Hash) = v.get<std::string>();
            } else if (sameKey(key, "rounds")) {
                // The parser stores non-negative integers as unsigned and negative ones as signed,
                // so both are handled. Values above the int64_t maximum and fractional or exponent
                // forms such as 1e5 are refused.
                if (v.is_number_integer() && !v.is_number_unsigned())
                    r.Rounds = v.get<int64_t>();
                else if (v.is_number_unsigned() &&
                         v.get<uint64_t>() <= uint64_t(std::numeric_limits<int64_t>::max()))
                    r.Rounds = static_cast<int64_t>(v.get<uint64_t>());
                else
                    return std::nullopt;
            }
        }
        return r;
    } catch (...) {
        return std::nullopt;
    }
}

// Differences are gathered over the full length with no early exit, so the time taken does not
// show where the first one lies. Only unequal lengths return at once.
bool sameBytes(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

// Returns 0 on success. The stored record is not touched until the salt and key exist, so a
// failure in the crypto library leaves the old password in force.
unsigned long savePassword(std::string_view password) {
    unsigned char salt[saltLength];
    static const auto random = bcrypt<decltype(&BCryptGenRandom)>("BCryptGenRandom");
    if (!random || !BCRYPT_SUCCESS(random(nullptr, salt, sizeof salt, BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
        return ERROR_GEN_FAILURE;
    const std::string_view saltBytes(reinterpret_cast<const char*>(salt), sizeof salt);
    std::optional<std::string> key = pbkdf2(password, saltBytes, saveRounds, keyLength);
    if (!key) return ERROR_GEN_FAILURE;
    record r{base64Encode(saltBytes), base64Encode(*key), saveRounds};
    SecureZeroMemory(key->data(), key->size());
    // The result is not checked because a missing folder makes the write below fail with its own
    // error.
    createFolders(appDir());
    return writeFileAtomic(storePath(), recordJson(r));
}

namespace {

// A record whose values can be used: decodable, a hash of a sane length, a bounded count.
struct Usable {
    std::string salt, hash;
};
std::optional<Usable> usable(const record& r) {
    std::optional<std::string> salt = base64Decode(r.Salt), hash = base64Decode(r.Hash);
    // An empty hash must be refused: pbkdf2 returns an empty key for length 0, and sameBytes would
    // then accept every password. The upper limits bound the work one check can cause.
    if (!salt || !hash || hash->empty() || hash->size() > maxHashLength || r.Rounds > maxRounds)
        return std::nullopt;
    return Usable{std::move(*salt), std::move(*hash)};
}

// The stored record: a sound one, a damaged file (nullopt, readable), or none to be had.
struct Read {
    std::optional<record> sound;
    bool readable = false;
};
Read readRecord() {
    unsigned long error = 0;
    std::optional<std::string> text = readFileBounded(storePath(), maxRecordFile, &error);
    if (!text) return {std::nullopt, error == 0}; // too large is damaged, not unreadable
    std::optional<record> r = parseRecord(*text);
    // A record that parses but cannot be used counts as damaged, just like broken JSON.
    if (r && !usable(*r)) r.reset();
    return {std::move(r), true};
}

} // namespace

Verdict check(std::string_view password, std::optional<record>& known) noexcept {
    try {
        Read read = readRecord();
        // A damaged file is a mismatch even when an earlier record is known; only a file that
        // cannot be read falls through to that record.
        if (read.readable && !read.sound) return Verdict::wrong;
        // A sound read replaces the remembered record, so a changed password takes effect at the
        // next check.
        if (read.sound) known = std::move(read.sound);
        if (!known) return Verdict::unreadable;
        const std::optional<Usable> u = usable(*known);
        if (!u) return Verdict::wrong;
        // The key is derived at the stored hash's own length, so records with another length than
        // savePassword writes still compare.
        std::optional<std::string> derived = pbkdf2(password, u->salt, known->Rounds, u->hash.size());
        const bool same = derived && sameBytes(*derived, u->hash);
        if (derived) SecureZeroMemory(derived->data(), derived->size());
        return same ? Verdict::right : Verdict::wrong;
    } catch (...) {
        return Verdict::wrong; // out of memory on the way: a mismatch, never an end of the lock
    }
}

void readKnownRecord(std::optional<record>& known) noexcept {
    try {
        // The remembered record changes only on a sound read; a damaged or unreadable file leaves
        // it as it was.
        if (Read read = readRecord(); read.sound) known = std::move(read.sound);
    } catch (...) {
    }
}

bool verify(std::string_view password) noexcept {
    // With no earlier record to fall back on, an unreadable file gives false here, the same as a
    // wrong password.
    std::optional<record> none;
    return check(password, none) == Verdict::right;
}

} // namespace store
