// An expression text computed by the script evaluator, alone over a few variables and through a
// script (where names are its variables and stack slots). Nothing may crash or hang.

#include "FuzzSupport.h"
#include "ScriptFuzz.h"
#include "script/ScriptExpression.h"

#include <string_view>

namespace
{

class CFuzzHost : public IExprHost
{
public:
    bool LookupName(const SExprToken& token, SExprValue& value) override
    {
        static const char* const s_apszValues[] = {"12", "-0x10", "1.5",        "12 ",
                                                   "",   "0.0",   "4294967295", "text"};
        return ParseExprValueText(s_apszValues[token.m_nHash % 8], value);
    }
    void ReportExprMessage(const std::string&) override {}
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv)
{
    Fuzz::Init(pArgc, pArgv);
    int nSeed = 0;
    for (const char* pszSeed :
         {"1 + 2 * 3", "-7 % 2", "\"5\" == 5.0", "0 && 1/0", "0 ? 1 : 0 ? 2 : 3", "a[1] + b",
          "(x << 33) >> 1", "\"a\\qb\" < \"abd\"", "!2.5 || ~5", "4294967295, 1)"})
        Fuzz::AddSeed(("expression" + std::to_string(nSeed++)).c_str(), std::string(pszSeed));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    const std::string_view text(reinterpret_cast<const char*>(pData), nSize);
    CFuzzHost host;
    SExprValue value;
    EvalExpressionText(text, host, value);
    (void)ExprValueText(value);

    CScript script;
    ScriptFuzz::Prepare(script);
    script.CompileSource("Fuzz.dsc", "main() { wait; }");
    script.SetVariable("a", "7");
    script.SetVariable("b", "x");
    script.Evaluate(text);
    return 0;
}
