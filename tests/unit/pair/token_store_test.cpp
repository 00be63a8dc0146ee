// The device token on disk: only as a DPAPI blob of the current user, and every
// problem reading it back means "not linked".
#include <windows.h>
// wincrypt.h needs windows.h first.
#include <dpapi.h>
#include <wincrypt.h>

#include <gtest/gtest.h>

#include "common/file_io.h"
#include "common/fixed_values.h"
#include "core/data_dir.h"
#include "pair/dpapi.h"
#include "pair/pairing.h"
#include "pair/token_store.h"
#include "temp_data_dir.h"

namespace tolvane {
namespace {

const std::string TOKEN = std::string(DEVICE_TOKEN_PREFIX) + "secret-Token-9876543210";

std::string stored_bytes() {
    auto bytes = read_whole_file(token_path());
    EXPECT_TRUE(bytes.ok());
    return bytes.ok() ? bytes.value() : std::string();
}

TEST(TokenStore, SavesOnlyTheProtectedBlobAndLoadsItBack) {
    TempDataDir data;
    EXPECT_EQ(token_path(), data_file_path(L"device.bin"));
    ASSERT_TRUE(save_token(TOKEN).ok());  // the data folder did not exist yet

    const std::string first = stored_bytes();
    EXPECT_EQ(first.find(TOKEN), std::string::npos);
    EXPECT_EQ(first.find("secret-Token"), std::string::npos);
    // The file is the blob, nothing around it: it unprotects as it stands.
    auto plain = dpapi_transform(first, DpapiDirection::Unprotect);
    ASSERT_TRUE(plain.ok()) << plain.error();
    EXPECT_EQ(plain.value(), TOKEN);
    EXPECT_EQ(load_token(), TOKEN);

    // Protection is salted: the same token gives another blob, which loads the same.
    ASSERT_TRUE(save_token(TOKEN).ok());
    EXPECT_NE(stored_bytes(), first);
    EXPECT_EQ(load_token(), TOKEN);
    EXPECT_TRUE(read_pair_status().linked);
    EXPECT_TRUE(data.log_is_empty());

    delete_token();
    EXPECT_EQ(load_token(), std::nullopt);
    delete_token();  // nothing left to delete: no error, no log line
    EXPECT_TRUE(data.log_is_empty());
    EXPECT_FALSE(read_pair_status().linked);
}

TEST(TokenStore, ABlobThatCannotBeUnprotectedIsReportedOnce) {
    const std::string blobs[] = {"", "not a DPAPI blob at all"};
    for (const std::string& blob : blobs) {
        TempDataDir data;
        ASSERT_TRUE(create_dir_all(app_data_dir()).ok());
        ASSERT_TRUE(write_whole_file(token_path(), blob).ok());

        EXPECT_EQ(load_token(), std::nullopt) << blob;
        EXPECT_FALSE(read_pair_status().linked);
        const auto warnings = data.log_messages("WARN");
        ASSERT_EQ(warnings.size(), 2u) << blob;  // one per load
        EXPECT_TRUE(warnings[0].starts_with("token: cannot decrypt device.bin: DPAPI: "))
            << warnings[0];
        EXPECT_GT(warnings[0].size(),
                  std::string("token: cannot decrypt device.bin: DPAPI: ").size());
    }
}

TEST(TokenStore, ABlobProtectedWithoutOurEntropyDoesNotLoad) {
    // Another program's blob for the same user: the right user, not our entropy.
    TempDataDir data;
    DATA_BLOB input{static_cast<DWORD>(TOKEN.size()),
                    reinterpret_cast<BYTE*>(const_cast<char*>(TOKEN.data()))};
    DATA_BLOB output{0, nullptr};
    ASSERT_TRUE(CryptProtectData(&input, nullptr, nullptr, nullptr, nullptr,
                                 CRYPTPROTECT_UI_FORBIDDEN, &output));
    const std::string blob(reinterpret_cast<const char*>(output.pbData), output.cbData);
    ::LocalFree(output.pbData);
    ASSERT_TRUE(create_dir_all(app_data_dir()).ok());
    ASSERT_TRUE(write_whole_file(token_path(), blob).ok());

    EXPECT_EQ(load_token(), std::nullopt);
    const auto warnings = data.log_messages("WARN");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_TRUE(warnings[0].starts_with("token: cannot decrypt device.bin: DPAPI: "))
        << warnings[0];
}

TEST(TokenStore, ContentThatIsNotAUsableTokenIsSilentlyNone) {
    const std::string contents[] = {
        "abcde-no-prefix",
        std::string(DEVICE_TOKEN_PREFIX) + "\xff\xfe not utf-8",
        std::string(DEVICE_TOKEN_PREFIX).substr(0, 4),
    };
    for (const std::string& content : contents) {
        TempDataDir data;
        auto blob = dpapi_transform(content, DpapiDirection::Protect);
        ASSERT_TRUE(blob.ok()) << blob.error();
        ASSERT_TRUE(create_dir_all(app_data_dir()).ok());
        ASSERT_TRUE(write_whole_file(token_path(), blob.value()).ok());
        EXPECT_EQ(load_token(), std::nullopt);
        EXPECT_TRUE(data.log_is_empty());
    }
}

TEST(TokenStore, MissingOrUnreadableFileIsSilentlyNone) {
    TempDataDir data;
    EXPECT_EQ(load_token(), std::nullopt);
    // A folder where the file should be: not readable as a file, not writable either.
    ASSERT_TRUE(create_dir_all(token_path()).ok());
    EXPECT_EQ(load_token(), std::nullopt);
    EXPECT_TRUE(data.log_is_empty());
    const auto saved = save_token(TOKEN);
    ASSERT_FALSE(saved.ok());
    EXPECT_FALSE(saved.error().empty());
}

}  // namespace
}  // namespace tolvane
