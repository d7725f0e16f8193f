// GraphIndex members for notes kept by people: the class method open_vault,
// links, unresolved_links and the problems property.
#include <optional>
#include <string>
#include <vector>

#include "args.h"
#include "graph/link_list.h"
#include "graph_index_class.h"
#include "graph_index_methods.h"
#include "quoted_form.h"
#include "text/stemmer.h"
#include "to_python.h"

namespace lorewood::python {
namespace {

// `default_type` arrives unconverted and is nullptr when omitted, so omission can be told apart
// from None.
constexpr Signature kOpenVault{"GraphIndex.open_vault",
                               arg::path("root_path"),
                               arg::text("ids", "auto"),
                               arg::optional_any("default_type"),
                               arg::text("on_invalid", "skip"),
                               arg::text("links", "obsidian"),
                               arg::optional_text_list("exclude"),
                               arg::text("language", "english"),
                               arg::boolean("snapshot", false)};
constexpr Signature kLinks{"GraphIndex.links", arg::text("node_id")};

// The type given when `default_type` is omitted.
constexpr const char* kDefaultType = "note";

// Returns false so that functions returning bool can `return raise_value_error(...)`.
bool raise_value_error(const std::string& message) {
  PyErr_SetString(PyExc_ValueError, message.c_str());
  return false;
}

// Fills `out` with one option named `name`; ValueError for another text.
template <typename T, typename FromName>
bool named_option(const char* option, const std::string& name, FromName from_name, T& out) {
  // `from_name` maps a name to a value or to nullopt. For example, `links="obsidian"` goes through
  // link_style_from_name.
  std::optional<T> value = from_name(name);
  if (!value) return raise_value_error(unknown_option_value(option, name));
  out = *value;
  return true;
}

// The options of open_vault's arguments; ValueError or TypeError when one is
// not valid.
std::optional<IndexOptions> vault_options(const std::string& ids, PyObject* default_type,
                                          const std::string& on_invalid, const std::string& links,
                                          std::optional<std::vector<std::string>>& exclude,
                                          const std::string& language) {
  // Starting from the vault defaults, fields not set below keep those values.
  IndexOptions options = IndexOptions::vault();
  // The checks short-circuit: the first invalid option raises and the later ones are not looked
  // at.
  if (!named_option("ids", ids, id_source_from_name, options.ids) ||
      !named_option("on_invalid", on_invalid, invalid_files_from_name, options.on_invalid) ||
      !named_option("links", links, link_style_from_name, options.links))
    return std::nullopt;
  // Three cases: omitted gives "note", None clears the default type, and anything else must
  // convert as text.
  if (default_type == nullptr) {
    options.default_type = kDefaultType;
  } else if (default_type == Py_None) {
    options.default_type.reset();
  } else if (!text_from_py(default_type, "default_type", options.default_type.emplace())) {
    return std::nullopt;
  }
  if (exclude) options.exclude = std::move(*exclude);
  // Checked after the other fields are set, so an invalid option above is reported first.
  if (!is_known_language(language)) {
    raise_value_error(
        "language must be a Snowball stemmer name (such as 'english') or 'none', got " +
        quoted_form(language));
    return std::nullopt;
  }
  options.language = language;
  // A final check over all fields together, run after each one is set.
  if (auto valid = validate_index_options(options); !valid) {
    raise_value_error(valid.error());
    return std::nullopt;
  }
  return options;
}

// The first parameter receives the class and is unused. The index is built only from the
// arguments.
PyObject* open_vault(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&]() -> PyObject* {
    auto values = kOpenVault.parse(args, nargs, kwnames);
    if (!values) return nullptr;
    auto& [root, ids, default_type, on_invalid, links, exclude, language, snapshot] = *values;
    std::optional<IndexOptions> options =
        vault_options(ids, default_type, on_invalid, links, exclude, language);
    if (!options) return nullptr;
    // `snapshot` is not part of vault_options and is set afterwards.
    options->snapshot = snapshot;
    return open_py_graph_index(root, *options).release();
  });
}

// `node` and `attachment` become None when absent.
PyRef link_to_dict(const ResolvedLink& link) {
  DictBuilder dict;
  dict.set("text", to_py_text(link.text))
      .set("target", to_py_text(link.target))
      .set("kind", to_py_text(link_kind_name(link.kind)))
      .set("node", to_py_optional_text(link.node))
      .set("attachment", to_py_optional_text(link.attachment));
  return dict.finish();
}

PyObject* links(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return shared_index_call(self, kLinks, args, nargs, kwnames,
                           [](const GraphIndex& index, const std::string& node_id) -> PyRef {
                             // An error from links_of goes to map_err, whose result is returned
                             // instead of a list.
                             auto found = links_of(index, node_id);
                             if (!found) return PyRef::steal(map_err(found.error()));
                             return to_py_list(*found, link_to_dict);
                           });
}

// `source` is the node that holds the link. The other keys come from the link itself.
PyRef unresolved_to_dict(const UnresolvedLink& open) {
  DictBuilder dict;
  dict.set("source", to_py_text(open.source))
      .set("text", to_py_text(open.link.text))
      .set("target", to_py_text(open.link.target))
      .set("kind", to_py_text(link_kind_name(open.link.kind)));
  return dict.finish();
}

// Takes no arguments and returns one dict per unresolved link, in the order unresolved_links
// gives.
PyObject* unresolved(PyObject* self, PyObject*) {
  return shared_index_call(self, [](const GraphIndex& index) {
    return to_py_list(unresolved_links(index), unresolved_to_dict);
  });
}

constexpr int kFast = METH_FASTCALL | METH_KEYWORDS;

// METH_CLASS makes Python pass the class as the first argument of open_vault.
const PyMethodDef kMethods[] = {
    {"open_vault", fastcall(open_vault), kFast | METH_CLASS,
     "open_vault($cls, root_path, ids=\"auto\", default_type=\"note\", on_invalid=\"skip\", "
     "links=\"obsidian\", exclude=None, language=\"english\", snapshot=False)\n--\n\n"
     "Open a folder of Markdown notes as people keep them: files without\n"
     "frontmatter or without `id`/`type` are nodes, files that cannot be read\n"
     "are listed in ``problems``, and links resolve as note apps resolve them.\n"
     "With ``snapshot=True`` the open starts from the snapshot under `.lorewood`\n"
     "when it is valid, and writes it after a scan.\n"
     "Use ``lorewood.open_vault``."},
    {"links", fastcall(links), kFast, "links($self, node_id)\n--\n\n"},
    {"unresolved_links", unresolved, METH_NOARGS, "unresolved_links($self)\n--\n\n"},
};

}  // namespace

std::span<const PyMethodDef> graph_index_vault_methods() { return kMethods; }

// The getter of `problems`, read under a shared borrow. It returns a new list on each access, each
// entry a dict of path and message.
PyObject* graph_index_problems(PyObject* self, void*) {
  return shared_index_call(self, [](const GraphIndex& index) {
    return to_py_list(index.problems(), [](const ScanProblem& problem) {
      DictBuilder dict;
      dict.set("path", to_py_path(problem.relative_path))
          .set("message", to_py_text(problem.message));
      return dict.finish();
    });
  });
}

}  // namespace lorewood::python
