// Running help macros: the built-in ones, and the routines of extension libraries, which
// are called with the argument types their format gives (through libffi, since the
// types are known only when the help file is read).
#include <ffi.h>
#include <strings.h>

#include <cctype>

#include "helpengine/extension.h"
#include "internal.h"
#include "win/module.h"

namespace helpengine {

namespace {

// The entry extensions call to give the engine a help command. It can run in the middle of a
// macro, when a routine called by CallRoutine calls back.
BOOL EngineApi(LPCSTR file, WORD command, DWORD_PTR data) { return Command(file, command, data); }

// The table an extension gets with DW_CALLBACKS.
FARPROC* Callbacks() {
  // Static, so the address handed to a library stays valid after its handler returns. Entries
  // other than the API one stay null.
  static FARPROC table[HELP_CALLBACK_COUNT] = {};
  table[HELP_CALLBACK_API] = reinterpret_cast<FARPROC>(&EngineApi);
  return table;
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The value of one argument for its type; FALSE when it does not fit.
union Slot {
  // libffi reads each argument through a pointer at the width of its declared type, so the value
  // must be stored in the member that matches the type letter.
  uint16_t u;
  uint32_t U;
  int16_t i;
  int32_t I;
  const void* p;
};

// Fills slot from a literal or from one of the engine's variables. For strings the slot points
// into *text, so the caller must keep both alive, and text unmoved, until the call is over.
bool Evaluate(const MacroArg& arg, char type, Slot* slot, std::string* text) {
  if (!MacroArgFits(arg, type)) return false;
  Session& s = S();
  int64_t number = arg.number;
  if (arg.kind == MacroArg::Kind::Name) {
    char kind = MacroVariableType(arg.text);
    if (kind == 'S') {
      *text = s.file ? s.file->dosPath : "";
      slot->p = text->c_str();
      return true;
    }
    if (kind == 'H') {
      // MacroVariableType gives 'H' for just two names, so whatever is not hwndApp here is
      // hwndContext.
      slot->p = strcasecmp(arg.text.c_str(), "hwndApp") == 0 ? s.window : s.topicView;
      return true;
    }
    number = s.context;  // lTopicNo
  }
  // Numbers are cut to the width of the type: -1 becomes 65535 for 'u' and 4294967295 for 'U', and
  // 0xFFFF becomes -1 for 'i'.
  switch (type) {
    case 'S': *text = arg.text; slot->p = text->c_str(); break;
    case 'H': slot->p = reinterpret_cast<const void*>(static_cast<uintptr_t>(number)); break;
    case 'u': slot->u = static_cast<uint16_t>(number); break;
    case 'U': slot->U = static_cast<uint32_t>(number); break;
    case 'i': slot->i = static_cast<int16_t>(number); break;
    default: slot->I = static_cast<int32_t>(number); break;
  }
  return true;
}

ffi_type* TypeOf(char c) {
  switch (c) {
    case 'u': return &ffi_type_uint16;
    case 'U': return &ffi_type_uint32;
    case 'i': return &ffi_type_sint16;
    case 'I': return &ffi_type_sint32;
    case 'v': return &ffi_type_void;
    default: return &ffi_type_pointer;  // S, H
  }
}

// Returns FALSE so that callers can report and leave in one statement.
BOOL Fail(const MacroCall& call, const std::string& why) {
  Report("The help macro " + call.name + " cannot be run: " + why + ".");
  return FALSE;
}

// Builds the call at run time from the routine's format: one slot, one value pointer and one
// libffi type for each argument. TRUE means that the routine was called; what it returned is not
// looked at.
BOOL CallRoutine(const MacroCall& call, const RegisteredRoutine& r) {
  const std::string& types = r.format.args;
  if (call.args.size() != types.size())
    return Fail(call, "it takes " + std::to_string(types.size()) + " arguments");
  const size_t n = types.size();
  // Eight is enough because ParseRoutineFormat refuses longer formats. A change to that limit must
  // be made in both places.
  Slot slots[8];
  std::string texts[8];
  void* values[8];
  ffi_type* argTypes[8];
  for (size_t i = 0; i < n; ++i) {
    if (!Evaluate(call.args[i], types[i], &slots[i], &texts[i]))
      return Fail(call, "argument " + std::to_string(i + 1) + " does not fit its type");
    values[i] = &slots[i];
    argTypes[i] = TypeOf(types[i]);
  }
  ffi_cif cif;
  if (ffi_prep_cif(&cif, FFI_DEFAULT_ABI, static_cast<unsigned>(n), TypeOf(r.format.result), argTypes) != FFI_OK)
    return Fail(call, "its format cannot be called");
  // libffi widens small integer results to a full ffi_arg, so the buffer must have that size even
  // for a 16-bit result.
  ffi_arg result = 0;
  ffi_call(&cif, FFI_FN(r.proc), &result, values);
  return TRUE;
}

BOOL CallBuiltIn(const MacroCall& call) {
  const std::string name = Upper(call.name);
  if (name == "BACK") {
    Back();
    return TRUE;
  }
  if (name == "CONTENTS") return ShowContents();
  if (name == "SEARCH") {
    // The macro goes on even when the user cancels the dialog, so the outcome is dropped.
    RunSearch("");
    return TRUE;
  }
  if (name == "PRINT") return PrintTopic();
  // JumpContext(file, context)
  Slot slots[2];
  std::string texts[2];
  if (call.args.size() != 2 || !Evaluate(call.args[0], 'S', &slots[0], &texts[0]) ||
      !Evaluate(call.args[1], 'U', &slots[1], &texts[1]))
    return Fail(call, "it takes a file name and a context number");
  // The context number belongs to the named file, so that file must be opened first; if it cannot
  // be, no topic is looked for.
  return OpenFile(texts[0]) && ShowTopic(slots[1].U);
}

BOOL Call(const MacroCall& call) {
  // Built-in names are looked up first, so a routine registered under one of them is not reached.
  // An empty format still means a built-in, one without arguments; only null means none.
  if (const char* format = BuiltInMacroFormat(call.name)) {
    if (call.args.size() != std::string(format).size())
      return Fail(call, "it takes " + std::to_string(std::string(format).size()) + " arguments");
    return CallBuiltIn(call);
  }
  const std::string name = Upper(call.name);
  for (const RegisteredRoutine& r : S().routines)
    if (r.name == name) return CallRoutine(call, r);
  return Fail(call, "no help file registered it");
}

}  // namespace

BOOL RunMacro(const std::string& text) {
  std::vector<MacroCall> calls;
  std::string why;
  // The whole text is parsed before anything runs, so a mistake in the last macro keeps the first
  // from running too.
  if (!ParseMacros(text, &calls, &why)) {
    Report("The help macro \"" + text + "\" is wrong: " + why + ".");
    return FALSE;
  }
  Session& s = S();
  ++s.macroDepth;
  BOOL ok = TRUE;
  // The first call that fails ends the list; the calls before it keep their effect.
  for (const MacroCall& call : calls)
    if (!(ok = Call(call))) break;
  // Only the outermost macro cleans up. An inner one may have been started from a routine of an
  // extension, and freeing the library then would unload code that is still running. It also keeps
  // one print job open across nested macros.
  if (--s.macroDepth == 0) {
    EndPrintJob();
    if (s.freePending && !s.window) {
      s.freePending = false;
      FreeExtensions();
      s.file.reset();
    }
  }
  return ok;
}

void RegisterRoutines(const HelpFile& file) {
  Session& s = S();
  for (const Routine& r : file.routines) {
    const std::string library = Upper(r.library);
    LoadedExtension* ext = nullptr;
    for (LoadedExtension& e : s.extensions)
      if (e.library == library) ext = &e;
    if (ext == nullptr) {
      HINSTANCE instance = LoadLibrary(r.library.c_str());
      // LoadLibrary reports failure with values below 32, not just with null.
      if (reinterpret_cast<uintptr_t>(instance) < 32) {
        instance = nullptr;
        Report("The help extension " + r.library + " cannot be loaded.");
      } else if (auto handler = reinterpret_cast<LPFN_LDLLHANDLER>(GetProcAddress(instance, "LDLLHANDLER"))) {
        // The engine announces itself: the library says what it wants to be sent.
        if (handler(DW_WHATMSG, 0, 0) & DC_CALLBACKS)
          handler(DW_CALLBACKS, reinterpret_cast<LPARAM>(Callbacks()), 0);
      }
      // A library that failed is recorded too, with a null instance, so its other routines neither
      // load it again nor repeat the message.
      s.extensions.push_back(LoadedExtension{library, instance});
      ext = &s.extensions.back();
    }
    if (ext->instance == nullptr) continue;  // reported when it failed to load
    RegisteredRoutine reg;
    reg.name = Upper(r.name);
    // The export is looked up as the help file spells it; only the name macros are matched against
    // is in upper case.
    reg.proc = GetProcAddress(ext->instance, r.name.c_str());
    std::string why;
    if (reg.proc == nullptr) {
      Report("The help extension " + r.library + " has no routine " + r.name + ".");
      continue;
    }
    if (!ParseRoutineFormat(r.format, &reg.format, &why)) {
      Report("The routine " + r.name + " of " + r.library + " cannot be used: " + why + ".");
      continue;
    }
    bool replaced = false;
    // A later registration takes over an earlier one of the same name, so each name stays in the
    // list once and Call can stop at the first match.
    for (RegisteredRoutine& old : s.routines)
      if (old.name == reg.name) {
        old = reg;
        replaced = true;
      }
    if (!replaced) s.routines.push_back(reg);
  }
}

void FreeExtensions() {
  Session& s = S();
  // The routines go first, as their proc pointers lead into the libraries about to be unloaded.
  s.routines.clear();
  std::vector<LoadedExtension> extensions;
  // The session's list is emptied before any FreeLibrary, so code that runs during unloading finds
  // no half-freed entries.
  extensions.swap(s.extensions);
  for (const LoadedExtension& e : extensions)
    if (e.instance) FreeLibrary(e.instance);
}

}  // namespace helpengine
