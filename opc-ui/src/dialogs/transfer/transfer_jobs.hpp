#pragma once
// The work behind the connections import and export: the export file's bytes, the write and
// read jobs on "opc-job", which saved passwords an import must look up first, and the merge of
// an import into the connection store.
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korv/records.hpp"
#include "dialogs/transfer/transfer_dialog.hpp"
#include "module/channel.hpp"
#include "store/connection_files.hpp"
#include "store/connection_store.hpp"
#include "store/secret_jobs.hpp"

namespace opc::ui {

// The chosen profiles in the store's order with password_missing false, and the store's site
// names those profiles use; the pretty JSON of an export file.
std::expected<std::string, std::string> build_export_file(const ConnectionStore& store,
                                                          const std::vector<std::string>& chosen_ids);

// The write of an export to the trimmed path, and the read of a file to import, each on a
// thread of its own; a thread that did not start is logged and its receiver ends unanswered.
Receiver<std::optional<std::string>> start_write_job(std::string_view path, std::string bytes, RepaintNotifier repaint);
Receiver<ImportOutcome> start_read_job(std::string_view path, RepaintNotifier repaint);

// Per connection id of the file's rows, whether Replace was chosen (the later row of a
// repeated id wins).
using ImportChoices = std::map<std::string, bool, std::less<>>;
ImportChoices import_choices(const std::vector<ImportRow>& rows);

// Whether Replace may keep the saved password of `saved`: the file names the same server
// address, advertised address and user.
bool keeps_saved_password(const Profile& saved, const Profile& imported);

// The ids whose saved password is looked up before the import decides password_missing.
std::vector<std::string> password_checks_needed(const std::vector<Profile>& chosen, const ImportChoices& choices,
                                                const ConnectionStore& store);

struct PasswordsChecked {};
// Reads each id's saved password to learn whether one is saved, then signals.
SecretJob check_passwords_job(std::vector<std::string> ids, Sender<PasswordsChecked> sender, RepaintNotifier repaint);

// Merges the chosen profiles into a copy of the store's profiles and sites and takes the copy
// only once the connections file was written. True with the "Connections imported" notice
// queued; false with the dialog's status note set.
bool apply_import(TransferDialog& dialog, ConnectionStore* store, std::vector<korv::request::Notice>& notices,
                  std::vector<Profile> chosen, const ImportChoices& choices);

}  // namespace opc::ui
