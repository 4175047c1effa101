// The tool catalogue that tools/list answers: descriptions, input and output schemas, hints.
#include "mcp/arguments.h"
#include "tasks/writers.h"

#include <fmt/format.h>

namespace mq::mcp::tools {
namespace {

// Builds the JSON array that tools/list sends, one entry per tool. Small helpers return schema
// fragments. task_schema is the base: summary_schema trims it for lists, and one_task_schema wraps
// it for the tools that answer with a single task. input_schema and output_schema close the
// argument and answer objects, and tool puts them together with the name, text and hints. Nothing
// is kept between calls, so catalogue builds the whole array again each time. These schemas only
// describe the tools; the checks on real arguments are declared in mcp/arguments.h and must be
// kept in step by hand.
Json text_property(std::string_view description) {
  return {{"type", "string"}, {"description", description}};
}

Json id_property() {
  return {{"type", "integer"}, {"minimum", 1}, {"description", "The task's id."}};
}

// Written out by hand, in the order that the error text for a bad state uses. A new state has to
// be added here and in the description of set_task_state as well.
Json state_enum() { return Json::array({"pending", "planned", "implementing", "done"}); }
Json priority_enum() { return Json::array({"low", "medium", "high"}); }

// The required list names the members that a task carries in any case; an empty description is
// sent as ''. The others, at, project, priority and identifiers, may be left out of an answer, so
// a client must not count on them.
Json task_schema() {
  Json properties = {
      {"id", {{"type", "integer"}}},
      {"title", {{"type", "string"}}},
      {"description", text_property("'' means there is none.")},
      {"state", {{"type", "string"}, {"enum", state_enum()}}},
      {"by", text_property("What the writer of the task claimed.")},
      {"at", text_property("ISO 8601. Absent if the line did not carry one.")},
      {"project", text_property("Absent means no project.")},
      {"priority",
       {{"type", "string"}, {"enum", priority_enum()}, {"description", "Absent means no priority."}}},
      {"identifiers", {{"type", "array"}, {"items", {{"type", "string"}}}}},
  };
  return {{"type", "object"},
          {"properties", std::move(properties)},
          {"required", {"id", "title", "description", "state", "by"}}};
}

Json summary_schema() {
  Json schema = task_schema();
  schema["properties"].erase("description");
  schema["properties"]["has_description"] = {{"type", "boolean"}};
  // Replaces the inherited list, which still names description. Had it stayed, a summary, which
  // has has_description instead, would fail validation against its own schema.
  schema["required"] = {"id", "title", "state", "by", "has_description"};
  return schema;
}

// A failure answers {"error": {...}, "ok": false} in place of the success members, and clients
// validate structured content against the declared schema on failures too: so only `ok` is
// required, and the error object is described beside the success members.
Json error_schema() {
  return {{"type", "object"},
          {"properties", {{"code", {{"type", "string"}}}, {"message", {{"type", "string"}}}}},
          {"required", {"code", "message"}}};
}

Json output_schema(Json properties) {
  // Added here so that no tool's output schema can forget the error member; callers pass their
  // success members alone.
  properties["error"] = error_schema();
  return {{"type", "object"}, {"properties", std::move(properties)}, {"required", {"ok"}}};
}

Json one_task_schema() {
  return output_schema({{"ok", {{"type", "boolean"}}}, {"task", task_schema()}});
}

Json input_schema(Json properties, std::initializer_list<std::string_view> required) {
  // Closing the object tells clients what the argument check enforces anyway: a misspelt key such
  // as 'Limit' is an error, not ignored.
  Json schema = {{"type", "object"}, {"properties", std::move(properties)},
                 {"additionalProperties", false}};
  // With no required arguments, as for list_tasks, the member is left out instead of being sent as
  // an empty array.
  if (required.size() != 0) {
    Json names = Json::array();
    for (std::string_view name : required) names.push_back(name);
    schema["required"] = std::move(names);
  }
  return schema;
}

// The behaviour hints of one tool. The entries below name all three fields, so that swapping two
// booleans is easy to notice.
struct Hints {
  bool read_only;
  bool destructive;
  bool idempotent;
};

Json tool(std::string_view name, std::string description, Json input, Json output, Hints hints) {
  return {{"name", name},
          {"description", std::move(description)},
          {"inputSchema", std::move(input)},
          {"outputSchema", std::move(output)},
          {"annotations",
           {{"readOnlyHint", hints.read_only},
            {"destructiveHint", hints.destructive},
            {"idempotentHint", hints.idempotent}}}};
}

}  // namespace

Json catalogue() {
  Json list = tool(
      "list_tasks",
      "List the tasks in morvaquentis's general task list, newest first. Returns titles and "
      "states without descriptions; call get_task for the full text of one task. By default only "
      "tasks that are not done.",
      input_schema({{"project", text_property("Only tasks whose project folder is exactly this.")},
                    {"include_done",
                     {{"type", "boolean"}, {"description", "Include tasks that are done. Default false."}}},
                    {"limit",
                     {{"type", "integer"},
                      {"minimum", 1},
                      {"maximum", max_limit},
                      {"description", "How many tasks at most. Default 50."}}}},
                   {}),
      output_schema(
          {{"ok", {{"type", "boolean"}}},
           {"tasks", {{"type", "array"}, {"items", summary_schema()}}},
           {"total",
            {{"type", "integer"}, {"description", "How many tasks passed the filter, before the limit."}}},
           {"truncated", {{"type", "boolean"}}}}),
      {.read_only = true, .destructive = false, .idempotent = true});

  Json get = tool("get_task",
                  "Get one task from morvaquentis's general task list by its id, including its "
                  "full description.",
                  input_schema({{"id", id_property()}}, {"id"}), one_task_schema(),
                  {.read_only = true, .destructive = false, .idempotent = true});

  // The two limits are formatted in from the constants of the tasks code, so the text follows when
  // a limit changes. The tool is not idempotent: sending the same call twice makes two tasks with
  // different ids.
  Json create = tool(
      "create_task",
      fmt::format("Create a new task in morvaquentis's general task list, the list the user sees "
                  "in the application's task panel. The title is one line of at most {} "
                  "characters; put the detail in the description (at most {} characters). "
                  "Returns the created task with its id. Optionally give it a priority: low, "
                  "medium or high.",
                  tasks::max_text_chars, tasks::max_description_chars),
      input_schema({{"title", text_property("One line, the title of the task.")},
                    {"description", text_property("The detail. May be several lines.")},
                    {"project", text_property("The folder of the project the task belongs to. An "
                                              "empty string means none.")},
                    {"priority", {{"type", "string"}, {"enum", priority_enum()}}}},
                   {"title"}),
      one_task_schema(), {.read_only = false, .destructive = false, .idempotent = false});

  // Null has to appear both in the type list and in the enum, since a validator applies the two
  // separately and would refuse null if either lacked it. That is why priority_enum is not reused
  // here, and why a new priority must be added to this list too. The schema requires id alone, yet
  // a call that gives nothing else is answered with nothing_to_update.
  Json update = tool(
      "update_task",
      "Change the title and/or the description of an existing task in morvaquentis's general "
      "task list. Fields you omit keep their current value; an empty description removes it. You "
      "can also set its priority to low, medium or high, or to null to remove it.",
      input_schema({{"id", id_property()},
                    {"title", text_property("The new title.")},
                    {"description", text_property("The new description.")},
                    {"priority",
                     {{"type", {"string", "null"}},
                      {"enum", {"low", "medium", "high", nullptr}},
                      {"description", "The new priority, or null to remove it."}}}},
                   {"id"}),
      one_task_schema(), {.read_only = false, .destructive = false, .idempotent = true});

  // Idempotent because setting the state a task already has gives the same answer again.
  Json set_state = tool("set_task_state",
                        "Set the state of an existing task in morvaquentis's general task list: "
                        "pending, planned, implementing or done.",
                        input_schema({{"id", id_property()},
                                      {"state", {{"type", "string"}, {"enum", state_enum()}}}},
                                     {"id", "state"}),
                        one_task_schema(),
                        {.read_only = false, .destructive = false, .idempotent = true});

  return Json::array(
      {std::move(list), std::move(get), std::move(create), std::move(update), std::move(set_state)});
}

}  // namespace mq::mcp::tools
