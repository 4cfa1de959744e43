// The unlock password as a salted PBKDF2-HMAC-SHA-256 hash in password.json.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace store {

struct record {
    std::string Salt; // Base64
    std::string Hash; // Base64
    int64_t Rounds = 0;
};

constexpr size_t saltLength = 16;
constexpr int64_t saveRounds = 200000;
constexpr size_t keyLength = 32;
// A hand-edited count past this would freeze the lock screen for hours; such a record
// counts as damaged.
constexpr int64_t maxRounds = 10'000'000;
// Longer hashes only multiply the derivation time; such a record counts as damaged too.
constexpr size_t maxHashLength = 64;
// A sound record is about 100 bytes; a larger file is damaged and is not read whole.
constexpr size_t maxRecordFile = 4096;

std::wstring storePath();
// True when anything (even a folder) is at storePath().
bool hasPassword();
// What the existence test found: unknown when it failed for another reason than "not found"
// (a network folder out of reach, access refused), where nothing may be taken as absent.
enum class Presence { present, absent, unknown };
Presence passwordPresence();
// Stores a new salted hash of the UTF-8 password; 0 on success, else the Windows error.
// The previous file stays intact when the save fails.
unsigned long savePassword(std::string_view password);
// True only when the stored record is sound and matches the UTF-8 text. Never throws:
// any failure on the way is a mismatch.
bool verify(std::string_view password) noexcept;

// The lock's check, which reads the file afresh each time. A file that cannot be opened or
// read at all (gone, held by another program, on a network out of reach) is no wrong
// password: the record last read well, kept in `known`, stands in for it, and with none
// the answer is unreadable. A damaged record is a wrong password. Never throws.
enum class Verdict { right, wrong, unreadable };
Verdict check(std::string_view password, std::optional<record>& known) noexcept;
// Reads the file into `known` when it holds a sound record; otherwise leaves it alone.
void readKnownRecord(std::optional<record>& known) noexcept;

// PBKDF2 with HMAC-SHA-256; nullopt when the system's crypto refuses.
std::optional<std::string> pbkdf2(std::string_view password, std::string_view salt, int64_t iterations,
                                  size_t length);

// The compact 105-byte file form (for a record written here).
std::string recordJson(const record& r);
// Member names matched without regard to letter case; nullopt for text that is not
// JSON, not an object (null reads as an empty record), or has a member of a wrong type.
std::optional<record> parseRecord(std::string_view json);
// Equal lengths and bytes; the time taken does not depend on where they differ.
bool sameBytes(std::string_view a, std::string_view b);

} // namespace store
