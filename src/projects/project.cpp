// Composing the window's view of a project, and the JSON forms of the views.
#include "projects/project.h"

#include <sys/stat.h>

#include "developments/catalog.h"
#include "paths/paths.h"
#include "util/record_file.h"

namespace mq::projects {

// Builds the window's view of a project and turns the views into JSON. compose takes the name and
// settings from the declaration, the openness, view and threads from the machine state, and the
// developments from the catalog, with one read per listed id. The JSON functions fill ordered
// objects, so the order of their assignments is the key order the window receives.
nlohmann::ordered_json to_json(const ExternalProject& external) {
  return {{"path", external.path}, {"outside", external.outside}, {"missing", external.missing}};
}

nlohmann::ordered_json to_json(const Project& project) {
  using util::put_optional;
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["id"] = project.id;
  out["name"] = project.name;
  out["description"] = project.description;
  out["root"] = project.root;
  nlohmann::ordered_json externals = nlohmann::ordered_json::array();
  for (const auto& external : project.externals) externals.push_back(to_json(external));
  out["externals"] = std::move(externals);
  put_optional(out, "agentProfileId", project.agent_profile_id);
  out["open"] = project.open;
  if (project.view) out["view"] = machine::to_string(*project.view);
  out["threadIds"] = project.thread_ids;
  nlohmann::ordered_json developments = nlohmann::ordered_json::array();
  for (const auto& development : project.developments) developments.push_back(to_json(development));
  out["developments"] = std::move(developments);
  put_optional(out, "duplicateOf", project.duplicate_of);
  put_optional(out, "sourceRepository", project.source_repository);
  put_optional(out, "trunk", project.trunk);
  put_optional(out, "autoPropose", project.auto_propose);
  return out;
}

nlohmann::ordered_json to_json(const ProjectRef& ref) {
  return {{"id", ref.id}, {"name", ref.name}, {"root", ref.root}, {"missing", ref.missing}};
}

Project compose(const std::filesystem::path& root, const store::Declared& declared,
                const std::optional<machine::MachineState>& state, const std::vector<std::string>& known,
                std::optional<std::string> duplicate_of) {
  // Designated initializers must follow the order in which Project declares its fields. The fields
  // left empty or false here, apart from externals, stay so when there is no state.
  Project project{
      .id = declared.id,
      .name = declared.name,
      .description = declared.description,
      .root = store::display(root),
      .externals = {},
      .agent_profile_id = declared.agent_profile_id,
      .open = false,
      .view = std::nullopt,
      .thread_ids = {},
      .developments = {},
      .duplicate_of = std::move(duplicate_of),
      .source_repository = declared.source_repository,
      .trunk = declared.trunk,
      .auto_propose = declared.auto_propose,
  };
  for (const auto& external : declared.externals) {
    const std::filesystem::path stored(external.path);
    // With root /x, a stored ../lib is looked up as /x/../lib, while /lib is used as it stands.
    // The joined path serves only the lookup; the view carries the stored text.
    const auto resolved = stored.is_absolute() ? stored : root / stored;
    // stat follows links, so a link to nothing counts as missing, and so does a path whose lookup
    // fails for another reason, such as a parent folder that may not be searched.
    struct stat info {};
    project.externals.push_back(ExternalProject{
        .path = external.path,
        .outside = stored.is_absolute(),
        .missing = ::stat(resolved.c_str(), &info) != 0,
    });
  }
  if (!state) return project;
  project.open = state->open;
  project.view = state->view;
  project.thread_ids = state->live_thread_ids(known);
  if (auto home = paths::quillaret_home()) {
    for (const auto& id : state->development_ids) {
      // An id whose record cannot be read is left out of the view but stays in the state.
      if (auto development = developments::catalog::read(*home / "developments", id)) {
        project.developments.push_back(std::move(*development));
      }
    }
  }
  return project;
}

}  // namespace mq::projects
