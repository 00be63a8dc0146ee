/*
 * Uploads the addon export held in a SavedVariables file only when its content hash differs from
 * the one last recorded as sent for that path. upload_if_new takes a process-wide lock and runs
 * upload_locked, which reads the export, checks the stored hash, loads the device token, posts the
 * text and records the outcome through mark_sent and record_result. saved_variables_paths gathers
 * the paths from detected installs, and upload_files feeds them one by one through upload_if_new.
 */
#include "sync/export_upload.h"

#include <mutex>

#include "common/utf.h"
#include "core/log.h"
#include "json/json_reader.h"
#include "pair/api_base.h"
#include "pair/http_client.h"
#include "pair/server_error.h"
#include "pair/token_store.h"
#include "sync/export_file.h"
#include "sync/flavour_word.h"
#include "sync/upload_state.h"

namespace tolvane {
namespace {

constexpr std::string_view NOT_LINKED = "Not linked. Enter a code from your dashboard.";
constexpr std::string_view NETWORK_ERROR = "Network error. Will retry on the next change.";
constexpr std::string_view TOKEN_REJECTED = "This PC was removed on the site. Link it again.";

// Held for the whole of every upload so that uploads never overlap. A holder
// that fails unwinds through its lock_guard, leaving the lock free.
std::mutex UPLOAD_LOCK;

// The service's "status" text from a successful answer, or "ok".
std::string accepted_status(const Result<std::string>& body) {
    // Falls back to "ok" on a missing body, unparsable JSON, a non-object, or an absent or
    // non-string "status". For example, {"status":"queued"} gives "queued", but {"status":1} gives
    // "ok".
    if (!body)
        return "ok";
    Result<json::Value> parsed = json::parse(body.value());
    if (!parsed || !parsed.value().is_object())
        return "ok";
    const json::Value* status = nullptr;
    for (const json::Member& member : parsed.value().members) {
        if (member.key == "status")
            status = &member.value;  // a repeated key: the last wins
    }
    if (status == nullptr || !status->is_string())
        return "ok";
    return status->text;
}

std::string body_text(const Result<std::string>& body) {
    return body ? body.value() : "";
}

void upload_locked(const std::wstring& path) {
    // This UTF-8 form of the path is the key under which state.sent keeps the last sent hash.
    const std::string key = utf16_to_utf8(path);
    // The file streams through a small buffer; only the export is kept, decoded
    // straight into the text that is sent as it is.
    const std::optional<FileExport> exported = read_file_export(path);
    // Without an export, nothing is recorded and the stored hash is left as it was.
    if (!exported)
        return;
    const std::uint64_t hash = exported->hash;

    bool unchanged = false;
    with_upload_state([&](State& state) {
        const auto it = state.sent.find(key);
        // Only an equal hash stored under the same key counts as unchanged; a first sighting or a
        // new hash goes on to upload.
        unchanged = it != state.sent.end() && it->second == hash;
    });
    if (unchanged) {
        log_info("upload: " + key + " unchanged, skipped");
        return;
    }

    const std::string flavour = flavour_word(path);
    const std::optional<std::string> token = load_token();
    // The hash is not marked here, so after linking, the next call for this file sends it.
    if (!token) {
        log_info("upload: new " + flavour + " export waiting, this PC is not linked yet");
        record_result(false, std::string(NOT_LINKED));
        return;
    }

    const std::vector<HttpHeader> headers{
        {"Content-Type", "text/plain; charset=utf-8"},
        {"Authorization", "Bearer " + *token},
    };
    Result<HttpResponse> answer =
        http_agent().post(api_base() + "/api/tv/upload", headers, exported->text);
    // Left unmarked, so the next call resends the same export.
    if (!answer) {
        log_warn("upload: network error: " + answer.error());
        record_result(false, std::string(NETWORK_ERROR));
        return;
    }
    const HttpResponse& response = answer.value();
    const std::uint16_t status = response.status;
    // Any status below 400, such as 200 or 204, counts as accepted. mark_sent runs before
    // record_result, so a later call with the same hash is skipped.
    if (status < 400) {
        const std::string status_word = accepted_status(response.body);
        mark_sent(key, hash);
        log_info("upload: " + flavour + " sent " + std::to_string(exported->text.size()) +
                 " bytes: " + status_word);
        record_result(true, flavour + " " + status_word);
        return;
    }
    // The export stays unmarked, and with the token deleted, later calls stop at the token check
    // until the PC is linked again.
    if (status == 401) {
        delete_token();
        log_warn("upload: device token rejected (removed on the site), link again");
        record_result(false, std::string(TOKEN_REJECTED));
        return;
    }
    const std::string message = server_error_message(status, body_text(response.body));
    // The service will refuse this export again: remember it so it is not resent.
    if (status == 400 || status == 413 || status == 422)
        mark_sent(key, hash);
    log_warn("upload: " + flavour + " HTTP " + std::to_string(status) + ": " + message);
    // Other refusals, such as 403 or 500, leave the hash unmarked, so the next call tries again.
    record_result(false, flavour + ": " + message);
}

}  // namespace

void upload_if_new(const std::wstring& path) {
    try {
        std::lock_guard lock(UPLOAD_LOCK);
        // An exception from upload_locked unwinds the lock_guard before either catch runs, so the
        // lock is free for the next call.
        upload_locked(path);
    } catch (const std::exception& e) {
        log_warn(std::string("upload: failed: ") + e.what());
    } catch (...) {
        log_warn("upload: failed");
    }
}

std::vector<std::wstring> saved_variables_paths(const std::vector<GameInstall>& installs) {
    std::vector<std::wstring> paths;
    // Paths follow install, then flavour, then file order; duplicates are kept and are later
    // skipped by the hash check.
    for (const GameInstall& install : installs) {
        for (const GameFlavor& flavor : install.flavors) {
            for (const SavedVariablesFile& file : flavor.saved_variables) {
                paths.push_back(utf8_to_utf16(file.path));
            }
        }
    }
    return paths;
}

void upload_files(const std::vector<std::wstring>& paths) {
    // Each call waits for UPLOAD_LOCK in turn, so a pass never overlaps an upload started
    // elsewhere.
    for (const std::wstring& path : paths)
        upload_if_new(path);
}

}  // namespace tolvane
