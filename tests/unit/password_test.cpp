/*
 * Tests the password store from the bottom up: key derivation, Base64 and record parsing as plain
 * functions, then saving and checking against a real password.json. The file tests run on the
 * shared fixture, which supplies the folder and the path of the file. A save derives a hash from
 * the password and a fresh salt and writes both with the round count; a check reads these back,
 * derives again and compares. Much of the code damages, blocks or removes the file between those
 * two steps, since a file that is present but unusable must never count as a match or as no
 * password.
 */
#include "store_fixture.h"
#include "store/base64.h"
#include "store/files.h"
#include "store/password.h"
#include "win/owned.h"

namespace {

// Turns pairs of hex digits into bytes, so "55ac" gives the two bytes 0x55 and 0xAC. A last digit
// without a partner is dropped, and stoi throws on a pair that does not start as a number.
std::string unhex(const char* hex) {
    std::string out;
    for (const char* p = hex; p[0] && p[1]; p += 2) {
        if (*p == ' ') {
            // Stepping back one makes the loop's += 2 a net step of one, so just the blank is
            // skipped: in "55 ac" the blank at index 2 leads to 1, then to 3, the "a".
            --p;
            continue;
        }
        out += static_cast<char>(std::stoi(std::string(p, 2), nullptr, 16));
    }
    return out;
}

TEST(Pbkdf2, PublishedVectors) {
    struct Case {
        const char* password;
        const char* salt;
        int64_t iterations;
        const char* key;
    } cases[] = {
        // RFC 7914, section 11.
        {"passwd", "salt", 1,
         "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
         "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783"},
        {"Password", "NaCl", 80000,
         "4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56"
         "a1d425a1225833549adb841b51c9b3176a272bdebba1d078478f62b397f33c8d"},
        // RFC 6070's inputs with SHA-256 (as published alongside for PBKDF2-HMAC-SHA-256).
        {"password", "salt", 2, "ae47278a53b4057655595c429dcdabb20d3bd8ece4dcaa1d80193424c1e15c69"},
        {"password", "salt", 4096, "c5e99f135ad1f1ab1a7a8b1647f2e6c444cbc2788dc83cdd2b05aa5405d79f43"},
    };
    for (const Case& c : cases) {
        std::string expected = unhex(c.key);
        // The length asked for is that of the published key. The first two keys have 64 bytes, two
        // SHA-256 blocks, so they also cover the joining of blocks; the other two have 32. A
        // failed derivation is an empty optional, which equals no string.
        EXPECT_EQ(store::pbkdf2(c.password, c.salt, c.iterations, expected.size()), expected)
            << c.password << " " << c.iterations;
    }
}

TEST(Pbkdf2, EdgesOfCountAndLength) {
    auto one = store::pbkdf2("passwd", "salt", 1, 32);
    ASSERT_TRUE(one);
    // Counts below one are taken as one round. Records with such counts rely on this, as the
    // hand-written ones further down show.
    EXPECT_EQ(store::pbkdf2("passwd", "salt", 0, 32), one);
    EXPECT_EQ(store::pbkdf2("passwd", "salt", -7, 32), one);
    EXPECT_EQ(store::pbkdf2("passwd", "salt", 1, 16), one->substr(0, 16)); // a cut, not a new key
    // A length of zero succeeds with an empty key. A check must therefore refuse a record with an
    // empty hash, or each password would match it.
    EXPECT_EQ(store::pbkdf2("passwd", "salt", 1, 0), std::string());
    EXPECT_TRUE(store::pbkdf2("passwd", "", 1, 32).has_value()); // an empty salt is still used
}

TEST(Base64, StandardAndStrict) {
    // The rows cover all three paddings. In the last one the bytes FB FF split into the six-bit
    // values 62, 63 and 60, which gives "+/8=" and so reaches both signs of the standard alphabet.
    struct Case {
        const char* bytes;
        const char* text;
    } cases[] = {{"", ""},        {"f", "Zg=="},        {"fo", "Zm8="},
                 {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"\xfb\xff", "+/8="}};
    for (const Case& c : cases) {
        EXPECT_EQ(store::base64Encode(c.bytes), c.text);
        EXPECT_EQ(store::base64Decode(c.text), std::string(c.bytes));
    }
    // Decoding repairs nothing: missing or surplus padding, padding in the middle, blanks, line
    // ends and the URL alphabet's "-" and "_" all make it fail.
    const char* invalid[] = {"Zg",   "Zg=",  "Zm9",  "Zm9v\n", "Zm 9v",    "Zm9v====",
                             "Z===", "=Zm9", "Zm=v", "Zm-_",   "Zg==Zg==", "*AAA"};
    for (const char* text : invalid) EXPECT_FALSE(store::base64Decode(text).has_value()) << text;
}

TEST(RecordFormat, ParsingRules) {
    // Keys match in any letter case and unknown ones are passed over. Salt and hash stay Base64
    // text here; decoding them is a later step, so a parsed record may still be unusable.
    auto r = store::parseRecord(R"({"SALT":"c2FsdA==","Hash":"aGFzaA==","rOUNDS":1000,"extra":[1]})");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->Salt, "c2FsdA==");
    EXPECT_EQ(r->Hash, "aGFzaA==");
    EXPECT_EQ(r->Rounds, 1000);

    // A JSON null is a record with nothing in it, not a parse failure, and a null field keeps its
    // empty value. Refusing such a record is left to the check of the password.
    r = store::parseRecord("null");
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->Salt.empty() && r->Hash.empty() && r->Rounds == 0);
    r = store::parseRecord(R"({"salt":null,"rounds":null})");
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->Salt.empty() && r->Rounds == 0);

    // The round count must be written as an integer within 64 bits: 200000.0 fails despite its
    // whole value, and 9223372036854775808 is one past the largest.
    const char* wrong[] = {"",
                           "{",
                           "[]",
                           "\"x\"",
                           "5",
                           R"({"rounds":"200000"})",
                           R"({"rounds":1.5})",
                           R"({"rounds":200000.0})",
                           R"({"rounds":9223372036854775808})",
                           R"({"salt":5})",
                           R"({"hash":true})",
                           R"({"hash":["a"]})"};
    for (const char* json : wrong) EXPECT_FALSE(store::parseRecord(json)) << json;
}

TEST(RecordFormat, SameBytes) {
    EXPECT_TRUE(store::sameBytes("", ""));
    EXPECT_TRUE(store::sameBytes("abc", "abc"));
    EXPECT_FALSE(store::sameBytes("abc", "abd"));
    EXPECT_FALSE(store::sameBytes("xbc", "abc"));
    EXPECT_FALSE(store::sameBytes("abc", "abcd"));
    // The length counts and a zero byte is data like any other; a comparison of C strings would
    // call these two equal.
    EXPECT_FALSE(store::sameBytes(std::string("a\0", 2), "a"));
}

using PasswordStore = StoreFixture;

TEST_F(PasswordStore, NoFileMeansNoPassword) {
    EXPECT_FALSE(store::hasPassword());
    EXPECT_EQ(store::passwordPresence(), store::Presence::absent);
    // Without a file even the empty password is refused: having no password is not the same as
    // having an empty one.
    EXPECT_FALSE(store::verify(""));
    EXPECT_FALSE(store::verify("anything"));
}

// Only "not found" is an absent password: any other failure of the test is unknown, and the
// lock then locks rather than open the set-up over the desktop.
TEST_F(PasswordStore, ANameTheSystemCannotTestIsNoAbsentPassword) {
    SetEnvironmentVariableW(L"APPDATA", L"C:\\no<such|name");
    EXPECT_EQ(store::passwordPresence(), store::Presence::unknown);
}

// The lock's check: a file that cannot be read falls back to the record last read well; a
// damaged one is a wrong password.
TEST_F(PasswordStore, TheLocksCheckFallsBackOnlyWhenTheFileCannotBeRead) {
    // The record last read well belongs to the caller and is handed to each check, which may both
    // use and replace it.
    std::optional<store::record> known;
    EXPECT_EQ(store::check("pw one", known), store::Verdict::unreadable) << "no file, nothing known";
    ASSERT_EQ(store::savePassword("pw one"), 0u);
    EXPECT_EQ(store::passwordPresence(), store::Presence::present);
    store::readKnownRecord(known);
    ASSERT_TRUE(known);
    const std::wstring path = file(L"password.json");
    {
        // Share mode 0 makes other attempts to open the file fail while this handle lives. The
        // inner block ends its life before the file is overwritten below.
        const win::OwnedHandle held(CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_NE(held.h, INVALID_HANDLE_VALUE);
        EXPECT_EQ(store::check("pw one", known), store::Verdict::right);
        EXPECT_EQ(store::check("pw two", known), store::Verdict::wrong);
        std::optional<store::record> none;
        EXPECT_EQ(store::check("pw one", none), store::Verdict::unreadable);
        EXPECT_FALSE(store::verify("pw one")) << "verify knows no record";
    }
    ASSERT_TRUE(e2e::writeFile(path, "{damaged"));
    EXPECT_EQ(store::check("pw one", known), store::Verdict::wrong) << "a damaged record";
    ASSERT_TRUE(DeleteFileW(path.c_str()));
    // That this still matches also shows that the damaged file did not replace the known record.
    EXPECT_EQ(store::check("pw one", known), store::Verdict::right) << "gone: the known record";
    // A password changed meanwhile is the one known from then on.
    ASSERT_EQ(store::savePassword("pw two"), 0u);
    // This check reads the new file and stores its record in known, which is why "pw one" no
    // longer matches once the file is deleted.
    EXPECT_EQ(store::check("pw two", known), store::Verdict::right);
    ASSERT_TRUE(DeleteFileW(path.c_str()));
    EXPECT_EQ(store::check("pw one", known), store::Verdict::wrong);
    EXPECT_EQ(store::check("pw two", known), store::Verdict::right);
}

TEST_F(PasswordStore, SaveThenVerify) {
    ASSERT_EQ(store::savePassword("open sesame"), 0u);
    EXPECT_TRUE(store::hasPassword());
    EXPECT_TRUE(store::verify("open sesame"));
    EXPECT_FALSE(store::verify("open sesame!"));
    EXPECT_FALSE(store::verify("open sesam"));
    EXPECT_FALSE(store::verify(""));

    auto first = store::readWholeFile(file(L"password.json"));
    ASSERT_TRUE(first);
    // The size is fixed: 9 bytes up to the salt, 24 for 16 salt bytes in Base64, 10 up to the
    // hash, 44 for its 32 bytes and 18 for the rest make 105. The offsets 33, 43 and 87 below
    // follow from the same sum, so a change of format or default rounds moves them.
    ASSERT_EQ(first->size(), 105u);
    EXPECT_EQ(first->substr(0, 9), R"({"salt":")");
    EXPECT_EQ(first->substr(33, 10), R"(","hash":")");
    EXPECT_EQ(first->substr(43 + 44), R"(","rounds":200000})");
    auto r = store::parseRecord(*first);
    ASSERT_TRUE(r);
    EXPECT_EQ(store::recordJson(*r), *first);
    EXPECT_EQ(store::base64Decode(r->Salt)->size(), 16u);
    EXPECT_EQ(store::base64Decode(r->Hash)->size(), 32u);

    // A fresh salt every time; both files verify.
    ASSERT_EQ(store::savePassword("open sesame"), 0u);
    auto second = store::readWholeFile(file(L"password.json"));
    EXPECT_NE(first->substr(9, 24), second->substr(9, 24));
    EXPECT_NE(first->substr(43, 44), second->substr(43, 44));
    EXPECT_TRUE(store::verify("open sesame"));
    // The first file is put back under the second save. It still verifies because the salt comes
    // from the file at each check, not from the latest save.
    store::writeFileAtomic(file(L"password.json"), *first);
    EXPECT_TRUE(store::verify("open sesame"));
}

TEST_F(PasswordStore, NonAsciiPasswords) {
    const char* korean = "\xED\x95\x9C\xEA\xB8\x80\xEC\x95\x94\xED\x98\xB8"; // 한글암호
    ASSERT_EQ(store::savePassword(korean), 0u);
    EXPECT_TRUE(store::verify(korean));
    // The first two of the four characters: a shortened password must not match.
    EXPECT_FALSE(store::verify("\xED\x95\x9C\xEA\xB8\x80"));
    ASSERT_EQ(store::savePassword("pw\xF0\x9F\x94\x92"), 0u); // a character outside the BMP
    EXPECT_TRUE(store::verify("pw\xF0\x9F\x94\x92"));
    // In UTF-16 the character before is a surrogate pair. If each half were converted by itself,
    // both would become U+FFFD and this other password would match.
    EXPECT_FALSE(store::verify("pw\xEF\xBF\xBD\xEF\xBF\xBD"));
}

TEST_F(PasswordStore, HandWrittenRecordsUseWhatTheyHold) {
    CreateDirectoryW(appDir.c_str(), nullptr);
    const std::string salt = "0123456789abcdef";
    // Writes a record whose stated round count may differ from the one used to derive its hash,
    // and whose hash may be cut. With write(0, 32, 1) the file says 0 rounds but holds the
    // one-round hash, so a match proves that 0 is treated as 1.
    auto write = [&](int64_t rounds, size_t hashLength, int64_t deriveRounds,
                     const char* keyCase = "rounds") {
        std::string hash = *store::pbkdf2("secret", salt, deriveRounds, 32);
        std::string json = R"({"salt":")" + store::base64Encode(salt) + R"(","hash":")" +
                           store::base64Encode(hash.substr(0, hashLength)) + R"(",")" + keyCase + R"(":)" +
                           std::to_string(rounds) + "}";
        store::writeFileAtomic(file(L"password.json"), json);
    };
    write(1000, 32, 1000);
    EXPECT_TRUE(store::verify("secret"));
    // The check derives as many bytes as the stored hash has, and a shorter derivation is the
    // start of a longer one, so 16 bytes are enough to match.
    write(1000, 16, 1000); // the first 16 bytes of the derivation
    EXPECT_TRUE(store::verify("secret"));
    EXPECT_FALSE(store::verify("secreT"));
    write(0, 32, 1);
    EXPECT_TRUE(store::verify("secret"));
    write(-5, 32, 1, "ROUNDS");
    EXPECT_TRUE(store::verify("secret"));
    write(store::maxRounds + 1, 32, 1); // absurd count: damaged, rejected before any work
    EXPECT_FALSE(store::verify("secret"));

    // The longest hash still matches; one byte more is damaged, as a derivation that long
    // only multiplies the time a check takes.
    auto writeLong = [&](size_t hashLength) {
        const std::string hash = *store::pbkdf2("secret", salt, 1000, hashLength);
        store::writeFileAtomic(file(L"password.json"), store::recordJson({store::base64Encode(salt),
                                                                          store::base64Encode(hash), 1000}));
    };
    writeLong(store::maxHashLength);
    EXPECT_TRUE(store::verify("secret"));
    writeLong(store::maxHashLength + 1);
    EXPECT_FALSE(store::verify("secret"));
}

TEST_F(PasswordStore, OversizedFilesAreDamagedRecords) {
    ASSERT_EQ(store::savePassword("right"), 0u);
    const std::string good = *store::readWholeFile(file(L"password.json"));
    // Trailing blanks keep it valid JSON: only the size makes it damaged.
    const std::string atBound = good + std::string(store::maxRecordFile - good.size(), ' ');
    store::writeFileAtomic(file(L"password.json"), atBound);
    EXPECT_TRUE(store::verify("right"));
    store::writeFileAtomic(file(L"password.json"), atBound + ' ');
    EXPECT_FALSE(store::verify("right"));
    store::writeFileAtomic(file(L"password.json"), good + std::string(10'000'000, ' '));
    EXPECT_FALSE(store::verify("right"));
}

TEST_F(PasswordStore, DamagedRecordsNeverMatch) {
    ASSERT_EQ(store::savePassword("right"), 0u);
    const std::string good = *store::readWholeFile(file(L"password.json"));
    // The record with empty salt and hash matters most: a derivation of length zero would equal it
    // for whatever password is typed. "{}" and "null" parse to the same empty fields.
    const std::string damaged[] = {
        "{}",
        "null",
        R"({"salt":"","hash":"","rounds":200000})",
        R"({"salt":"c2FsdA==","hash":"not base64!","rounds":200000})",
        R"({"salt":"c2FsdA","hash":"aGFzaA==","rounds":200000})",
        "not json",
        R"({"salt":"c2FsdA==","hash":"aGFzaA==","rounds":"200000"})",
        R"({"salt":["c2FsdA=="],"hash":"aGFzaA==","rounds":1})",
        "[]",
        good.substr(0, 60), // a save cut short
        "",
    };
    for (const std::string& content : damaged) {
        store::writeFileAtomic(file(L"password.json"), content);
        // Damage does not undo the protection: the file still counts as a password, even when it
        // is empty.
        EXPECT_TRUE(store::hasPassword());
        EXPECT_FALSE(store::verify("right")) << content;
        EXPECT_FALSE(store::verify("")) << content;
    }
}

TEST_F(PasswordStore, FolderInPlaceOfTheFile) {
    CreateDirectoryW(appDir.c_str(), nullptr);
    CreateDirectoryW(file(L"password.json").c_str(), nullptr);
    // Presence asks just whether the name exists, so a folder counts too. It can be neither read
    // as a record nor replaced by a save, and the failed save must leave it in place.
    EXPECT_TRUE(store::hasPassword());
    EXPECT_FALSE(store::verify(""));
    EXPECT_NE(store::savePassword("right"), 0u);
    EXPECT_TRUE(store::pathExists(file(L"password.json")));
}

// A save that fails part-way must leave a working file: either the old password still
// unlocks (the save reports an error) or the new one does (the save succeeded).
TEST_F(PasswordStore, FailedSavesKeepTheOldPassword) {
    ASSERT_EQ(store::savePassword("old password"), 0u);
    const std::wstring path = file(L"password.json");
    const std::string before = *store::readWholeFile(path);

    // The write itself fails (a stand-in for a full disk): the temporary file cannot be made.
    const std::wstring temp = path + L".tmp-" + std::to_wstring(GetCurrentProcessId());
    ASSERT_TRUE(CreateDirectoryW(temp.c_str(), nullptr));
    EXPECT_NE(store::savePassword("new password"), 0u);
    EXPECT_EQ(store::readWholeFile(path), before);
    EXPECT_TRUE(store::verify("old password"));
    // The folder must go before the next saves, which need the name free, and before check, which
    // expects nothing there.
    RemoveDirectoryW(temp.c_str());

    // The target is read-only, then held open by another program without sharing.
    auto check = [&](const char* what, unsigned long error) {
        if (error == 0) {
            EXPECT_TRUE(store::verify("new password")) << what;
        } else {
            EXPECT_TRUE(store::verify("old password")) << what;
            EXPECT_FALSE(store::verify("new password")) << what;
        }
        EXPECT_EQ(store::readWholeFile(path)->size(), 105u) << what;
        EXPECT_FALSE(store::pathExists(temp)) << what << ": temporary file left behind";
    };
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY);
    check("read-only", store::savePassword("new password"));
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    // The save on the read-only file may have succeeded, so the old password is set again; check
    // relies on it for the next case.
    ASSERT_EQ(store::savePassword("old password"), 0u);

    HANDLE held = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    unsigned long error = store::savePassword("new password");
    // The handle is closed before check runs, because with share mode 0 neither verify nor
    // readWholeFile could open the file.
    CloseHandle(held);
    check("held open", error);
}

TEST_F(PasswordStore, WithoutAppDataTheFileIsRelative) {
    SetEnvironmentVariableW(L"APPDATA", nullptr);
    // The relative path is resolved against the current folder, so this keeps the written file
    // inside the test's own root.
    SetCurrentDirectoryW(root.c_str());
    EXPECT_EQ(store::storePath(), L"Tesmarin\\password.json");
    ASSERT_EQ(store::savePassword("relative"), 0u);
    EXPECT_TRUE(store::pathExists(root + L"\\Tesmarin\\password.json"));
    EXPECT_TRUE(store::verify("relative"));
}

} // namespace
