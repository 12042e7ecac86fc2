#pragma once
// The question asked when the project's file changed on disk under unsaved edits: Overwrite
// puts the edits over the outside change, Reload from disk drops them; Cancel writes nothing.
namespace korvel {

class App;

void project_disk_change_dialog(App& app);

}  // namespace korvel
