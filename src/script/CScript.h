#pragma once

// One mission script: its compiler (a ".dsc" text into a flat list of operators), the machine that
// runs the list, its compiled cache (".csc") and its section of a saved game.
//
// The language: functions `name(p1, p2) { ... }` with an entry function `main`; script-wide
// variables and arrays (the element a[i] is the variable named "a[<text of i>]"); the statements
// `for`, `while`, `if`/`else`, `goto` with labels, `return`, `wait`, `break`, `continue`,
// assignments and calls; `#` line comments. Expressions stay texts that the evaluator
// (ScriptExpression.h) computes when the machine reaches them; the calls and array reads inside
// them are compiled out and left on the value stack as "___stack<d>" slots.
//
// Errors never stop anything: the compiler goes on and still yields an operator list, the machine
// reports and goes on. Every report is one entry appended to "Error.log" in the working folder.
//
// Main thread only.

#include "core/CStr.h"
#include "script/ScriptExpression.h"
#include "script/ScriptVariables.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

class CBinaryFile;
class CScript;

// An external function: the arguments as texts, first argument first. A function may change an
// element to hand a result back to a variable passed by plain name. Returns the call's value.
using ScriptExternalFn = std::string (*)(CScript& script, void* pUser,
                                         std::vector<std::string>& in_vecArguments);

struct SScriptOperator
{
    int32_t m_nCode = 0;
    // A name, a label name or an expression text; empty once resolved.
    std::string m_sText;
    int32_t m_nOperand = 0;
    int32_t m_nLine = 0; // 0-based line of the statement that made it
    // soPUSH_EXPRESSION: the text split into tokens at its first run.
    mutable std::unique_ptr<CScriptExpression> m_pExpression;
    // soSTORE to a variable: the variable found last time (never removed while the script lives).
    mutable SScriptVariable* m_pVariable = nullptr;
};

class CScript : private IExprHost
{
public:
    // Operator codes; stored in caches and saved games.
    enum EScriptOperator : int32_t
    {
        soJUMP = 1,
        soJUMP_IF_FALSE = 2,
        soCALL = 3,
        soCALL_EXTERNAL = 4,
        soRETURN = 5,
        soPUSH_EXPRESSION = 6,
        soSTORE = 7,
        soPUSH_REFERENCE = 8,
        soPUSH_SLOT = 9,
        soPUSH_INT = 10,
        soPOP = 11,
        soDROP_UNDER = 12,
        soWAIT = 13,
    };

    struct SScriptFunction
    {
        std::string m_sName;
        int32_t m_nEntry = 0;
        int32_t m_nParameters = 0;
    };
    struct SScriptLabel
    {
        std::string m_sName;
        std::string m_sFunction; // where it was placed; labels share one name space all the same
        int32_t m_nOperator = 0;
    };
    struct SScriptValue
    {
        bool m_bReference = false; // the text names a variable
        // A value the machine made from an integer keeps the number and writes its text only
        // when asked for ("%d" reads back as the same integer).
        bool m_bInt = false;
        mutable bool m_bTextPending = false;
        int32_t m_nInt = 0;
        mutable std::string m_sText;

        const std::string& GetText() const
        {
            if (m_bTextPending)
            {
                m_sText.clear();
                AppendIntText(m_nInt, m_sText);
                m_bTextPending = false;
            }
            return m_sText;
        }
    };

    CScript();
    virtual ~CScript();
    CScript(const CScript&) = delete;
    CScript& operator=(const CScript&) = delete;

    // False, with nothing changed, when an external of that name exists. Registration order fixes
    // the indexes that compiled code and caches hold. A null function is a no-op returning "".
    bool RegisterExternal(const char* pszName, ScriptExternalFn pfnFunction, void* pUser);
    // trace, floor, sin, cos, StrAdd, ___SetArrayElement, ___GetArrayElement (each skipped when
    // the name is taken).
    void RegisterBuiltins();

    // Loads the script at the path: from its compiled cache when that is current, else compiled
    // from the source (the cache written again). False only when the source cannot be read. The
    // externals must be registered first; Load adds the built-ins.
    //
    // The cache sits beside the source with the extension "csc"; when that folder cannot be
    // written, under $XDG_CACHE_HOME/Tarvel/Castelon/Scripts/ with the source's relative path;
    // nowhere writable, it is skipped. A cache is used only when its external count, source time,
    // every operator and its trailer (the hash of the ordered external names) check out.
    bool Load(const char* pszPath);
    // Compiles a source text held in memory (a "==" start is unscrambled), with no cache. For the
    // harness, tests and fuzz targets.
    void CompileSource(const char* pszName, std::string_view source);

    // Runs from the current operator until a wait (returns the index of the next operator, never 0)
    // or until main returns (returns 0, and 0 again on every later call). A script without main
    // returns 0 at once.
    int Run();
    // The same, stopping after nBudget operators with bOutOfBudget set (the harness and fuzz
    // targets: the game runs a script to its wait, however long it loops).
    int Run(int64_t nBudget, bool& bOutOfBudget);
    bool IsFinished() const { return m_bFinished; }

    // Computes an expression text as the machine would, reporting at the current line.
    std::string Evaluate(std::string_view expression);
    // The entry at a depth below the top ("" beyond the bottom). With bDereference a reference
    // reads its variable, "" when it does not exist (reported unless bSilent).
    std::string GetStackValue(int nDepth, bool bDereference, bool bSilent);
    std::string GetVariable(const char* pszName) const;
    void SetVariable(const char* pszName, std::string_view value);
    // The line of the operator about to run (0-based; 0 past the end).
    int GetCurrentLine() const;

    // "Name: '<name>', current line: <n>, total operators: <N>\n" then "Stack: " and the lines of
    // the current operator and of each return index.
    std::string GetDebugText() const;
    // Every variable as name='value', long values shortened, lines kept under 100 characters.
    std::string GetVariablesText() const;
    // "\t<name>: " and the same line list as GetDebugText, in one static buffer that the next call
    // overwrites. Allocates nothing: the crash handler calls it.
    const char* GetCallStackText() const;

    // The script's section of a saved game ("CScriptStart" ... "CScriptEnd"). Loading goes into a
    // freshly made script whose externals are registered; every count, index and operator is
    // checked, and a saved call of an external that is no longer registered is bound to a no-op
    // (reported). False at the first bad field.
    bool SaveLoad(CBinaryFile& file, bool bSave);

    // Appends one entry to "Error.log": a line feed, the local time (24 characters), a line feed, a
    // tab, "<name>(<line + 1>) : <message>" ("<name> : <message>" for line -1) and a line feed.
    void ReportError(std::string_view message, int nLine);
    // The entries this script has reported.
    int GetReportCount() const { return m_nReportCount; }
    // Where the entries go instead of "Error.log" (the entry's text, "<name>(<line>) : <message>");
    // "Error.log" when null. For the fuzz targets, which report thousands.
    using ReportSinkFn = void (*)(void* pUser, const std::string& sEntry);
    void SetReportSink(ReportSinkFn pfnSink, void* pUser)
    {
        m_pfnReportSink = pfnSink;
        m_pReportUser = pUser;
    }

    // Where trace() sends its lines; appended to "Script.log" in the working folder when null.
    using TraceSinkFn = void (*)(void* pUser, const std::string& sLine);
    static constexpr const char* cszTraceLog = "Script.log";
    void SetTraceSink(TraceSinkFn pfnSink, void* pUser)
    {
        m_pfnTraceSink = pfnSink;
        m_pTraceUser = pUser;
    }

    const CStr& GetName() const { return m_strName; }
    const std::vector<SScriptOperator>& GetOperators() const { return m_aOperators; }
    const std::vector<SScriptFunction>& GetFunctions() const { return m_aFunctions; }
    const std::vector<SScriptLabel>& GetLabels() const { return m_aLabels; }
    const std::vector<SScriptValue>& GetStack() const { return m_aStack; }
    const std::vector<int32_t>& GetCallStack() const { return m_aCallStack; }
    int GetExternalCount() const { return static_cast<int>(m_aExternals.size()); }
    const std::string& GetExternalName(int i) const { return m_aExternals[static_cast<size_t>(i)].m_sName; }
    int GetVariableCount() const { return m_Variables.GetSize(); }
    const SScriptVariable& GetVariableAt(int i) const { return *m_Variables[i]; }
    int GetMain() const { return m_nMain; }
    int GetPC() const { return m_nPC; }

    // A source's last-write time as the cache holds it (100 ns steps since 1601); -1 when missing.
    static int64_t GetSourceFileTime(const char* pszPath);
    // The 32-bit hash of the ordered external names that a cache carries after its operators.
    uint32_t GetExternalNamesHash() const;

    static std::string MakeIntText(int32_t nValue);
    static std::string MakeUnsignedText(uint32_t nValue);
    // The integer of a text as the machine reads counts and slot depths: after leading white space
    // an optional sign and the leading decimal digits; 0 when there are none; clamped to 32 bits.
    static int32_t ReadIntValue(std::string_view text);

private:
    struct SScriptExternal
    {
        std::string m_sName;
        ScriptExternalFn m_pfnFunction = nullptr;
        void* m_pUser = nullptr;
    };
    struct SScriptCall
    {
        std::string m_sName;
        std::vector<std::string> m_asArguments;
        int m_nPosition = 0;
    };
    struct SLoop
    {
        std::string m_sBreakLabel;
        std::string m_sContinueLabel;
    };

    // IExprHost
    bool LookupName(const SExprToken& token, SExprValue& value) override;
    void ReportExprMessage(const std::string& sMessage) override;

    // Compiler (CScript_Compile.cpp). Texts are views into the source or into texts the compiler
    // built; nPos is the source offset of the text's first character, for line numbers only.
    void ParseFunctions(std::string_view source);
    void CompileFunction(const std::string& sName, std::vector<std::string> asParameters,
                         std::string_view body, int nBodyPos, int nHeaderPos);
    void CompileStatements(std::string_view text, int nPos);
    void CompileExpression(std::string_view text, int nPos);
    void CompileCall(const SScriptCall& call);
    void Link();
    int AddOperator(int32_t nCode, int32_t nOperand, std::string sText, int nPos);
    void AddLabel(const std::string& sLabel, int nPos);
    std::string NewLabelName();
    std::string GetParameterName(std::string_view name) const;
    int FindParameter(std::string_view name) const;
    int FindFunction(std::string_view name) const;
    int FindExternal(std::string_view name) const;
    int GetLineOfOffset(int nPos) const;
    // Searches from nFrom; each returns the index of the closing character, or the text's length
    // after reporting that it is missing.
    // One search serves the three: it steps over texts, and over comments where asked.
    size_t FindClosing(std::string_view text, size_t nFrom, int nPos, char cOpen, char cClose,
                       bool bSkipComments);
    size_t FindClosingParen(std::string_view text, size_t nFrom, int nPos);
    size_t FindClosingBrace(std::string_view text, size_t nFrom, int nPos);
    size_t FindClosingBracket(std::string_view text, size_t nFrom, int nPos);
    size_t FindSemicolon(std::string_view text, size_t nFrom, int nPos);
    // The last index of a body (its ';' or '}'), or the text's length.
    size_t FindStatementEnd(std::string_view text, size_t nFrom, int nPos);
    void ResetProgram();

    // Machine (CScript_Run.cpp).
    int RunOperators(int64_t nBudget, bool& bOutOfBudget);
    SScriptValue* GetEntry(int nDepth);
    void PushValue(std::string sText, bool bReference = false);
    void PushInt(int32_t nValue);
    // The integer value of the entry's text (0 beyond the bottom), as counts and depths are read.
    int32_t ReadEntryInt(int nDepth);
    // A variable's value for the evaluator, typed.
    static bool TypeVariable(const SScriptVariable& variable, SExprValue& value);
    // Types the variable's text once after each change (m_Typed, m_bTypeOk).
    static void EnsureTyped(const SScriptVariable& variable);
    // The integer an operand token reads when that needs no report: an integer literal, a
    // variable whose text types as an integer, a stack slot holding an integer. False otherwise,
    // with nothing observable changed.
    bool ReadIntegerOperand(const SExprToken& token, int32_t& nValue);
    bool ReadOtherIntegerOperand(const SExprToken& token, int32_t& nValue);
    // The operator's expression computed without the evaluator when it is one or two integer
    // operands (the loops' counters and sums): the value the evaluator would give, with nothing
    // to report. False, with nothing observable changed, for every other case.
    bool EvaluateIntegerOperator(const SScriptOperator& op, int32_t& nValue);
    // The variable a store to a name (not a slot) writes, made empty at its first store.
    SScriptVariable* GetStoreVariable(const SScriptOperator& op);
    void PopTop();
    void RemoveUnderTop(int nCount);
    std::string Dereference(const SScriptValue* pEntry, bool bSilent);
    SScriptVariable* FindVariable(const char* pszName, size_t nLength, uint32_t nHash) const;
    SScriptVariable* SetVariableHashed(const char* pszName, size_t nLength, uint32_t nHash,
                                       std::string_view value);
    // The loaded names and values into the table, in order, each taken as SetVariable takes it (a
    // name ends at its first NUL; a later value of the same name replaces an earlier one), their
    // memory moved. False at two equal names: a saved state never holds them.
    static bool TakeSavedVariables(std::vector<std::pair<CStr, std::string>>& aVariables,
                                   CScriptVariableTable& table);
    // The value a name reads, without a report.
    std::string ReadNameSilently(const SExprToken& token);
    void EvaluateOperator(const SScriptOperator& op, SExprValue& value);
    void ClearVariables();

    // Cache and loading (CScript_Load.cpp).
    bool ReadCache(const std::string& sPath, int64_t nSourceTime);
    bool WriteCache(const std::string& sPath, int64_t nSourceTime) const;
    // Reads one operator and checks what can be checked alone (code, text); the indexes are
    // checked by CheckOperators once the count is known.
    static bool ReadOperator(CBinaryFile& file, SScriptOperator& op);
    static bool WriteOperator(CBinaryFile& file, const SScriptOperator& op);
    bool CheckOperators(const std::vector<SScriptOperator>& aOperators, int nExternals) const;

    // Builtins (CScript_Run.cpp).
    static std::string TraceCB(CScript& script, void* pUser, std::vector<std::string>& aArguments);
    static std::string FloorCB(CScript& script, void* pUser, std::vector<std::string>& aArguments);
    static std::string SinCB(CScript& script, void* pUser, std::vector<std::string>& aArguments);
    static std::string CosCB(CScript& script, void* pUser, std::vector<std::string>& aArguments);
    static std::string StrAddCB(CScript& script, void* pUser, std::vector<std::string>& aArguments);
    static std::string SetArrayElementCB(CScript& script, void* pUser, std::vector<std::string>& aArguments);
    static std::string GetArrayElementCB(CScript& script, void* pUser, std::vector<std::string>& aArguments);

    CStr m_strName;
    std::vector<SScriptExternal> m_aExternals;
    // Compile time.
    std::string m_sFunction;
    const std::vector<std::string>* m_pParameters = nullptr;
    std::vector<SLoop> m_aLoops;
    std::string_view m_Source;
    std::vector<int> m_aLineFeeds; // source offsets of the line feeds
    // The last answer of GetLineOfOffset: the compiler mostly asks for positions in order.
    mutable int m_nLastLinePos = 0;
    mutable size_t m_nLastLine = 0;
    int m_nDepth = 0;
    int m_nNesting = 0; // compiler recursion, bounded
    // Kept after compiling.
    std::vector<SScriptFunction> m_aFunctions;
    std::vector<SScriptLabel> m_aLabels;
    // The first label, function and external of each name (the one every search finds), found by
    // a view of the name.
    struct SNameHash
    {
        using is_transparent = void;
        size_t operator()(std::string_view name) const { return std::hash<std::string_view>()(name); }
    };
    using CNameIndex = std::unordered_map<std::string, int, SNameHash, std::equal_to<>>;
    CNameIndex m_LabelIndex;
    CNameIndex m_FunctionIndex;
    CNameIndex m_ExternalIndex;
    int m_nLabelCounter = 0;
    int m_nMain = -1;
    std::vector<SScriptOperator> m_aOperators;
    // Run time.
    int m_nPC = -1;
    std::vector<int32_t> m_aCallStack;
    std::vector<SScriptValue> m_aStack;
    // The variables in creation order, found by name.
    CScriptVariableTable m_Variables;
    bool m_bFinished = false;
    // The names the evaluation under way has looked up, in order. An expression changes nothing, so
    // their values are read again for a report.
    std::vector<const SExprToken*> m_aEvalNames;
    std::unique_ptr<SScriptOperator> m_pEvaluated; // the last text given to Evaluate, with its tokens
    SExprValue m_Result;                           // the run loop's evaluation result, kept for its buffer
    int m_nReportCount = 0;
    TraceSinkFn m_pfnTraceSink = nullptr;
    void* m_pTraceUser = nullptr;
    ReportSinkFn m_pfnReportSink = nullptr;
    void* m_pReportUser = nullptr;
};
