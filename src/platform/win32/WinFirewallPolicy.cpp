/*
 * Reads the Windows Firewall's active profile types and its rules through INetFwPolicy2. Each
 * public call opens COM for its thread with TComScope, creates the policy object with OpenPolicy
 * and releases both on return, so calls share no state. Results go into out-parameters; a failing
 * setup step returns its HRESULT, and success returns 0.
 */
#include "platform/win32/WinFirewallPolicy.h"

#include "platform/win32/ComPtr.h"
#include "platform/win32/WinText.h"

#include <windows.h>

#include <netfw.h>
#include <objbase.h>
#include <oleauto.h>

namespace {

// The class and interface of the policy, spelt out so no import library must carry them.
constexpr CLSID kPolicyClass = {0xe2b3c97f, 0x6ae1, 0x41ac, {0x81, 0x7a, 0xf6, 0xf9, 0x21, 0x66, 0xd7, 0xdd}};
constexpr IID kPolicyInterface = {
    0x98325047, 0xc671, 0x4174, {0x8d, 0x81, 0xde, 0xfc, 0xd3, 0xf0, 0x31, 0x86}};
constexpr IID kRuleInterface = {0xaf230d27, 0xbaba, 0x4e42, {0xac, 0xed, 0xf5, 0x24, 0xf2, 0x2c, 0xfc, 0xe2}};
constexpr IID kEnumVariantInterface = {0x00020404, 0, 0, {0xc0, 0, 0, 0, 0, 0, 0, 0x46}};

// COM for this thread while the scope lasts; a thread already in another
// apartment keeps it (RPC_E_CHANGED_MODE) and is not uninitialised.
class TComScope {
public:
    // S_FALSE, returned when COM is already open on this thread, counts as success and so is
    // balanced by CoUninitialize too.
    TComScope() : ok_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
    ~TComScope()
    {
        if (ok_)
            CoUninitialize();
    }
    TComScope(const TComScope&) = delete;
    TComScope& operator=(const TComScope&) = delete;

private:
    bool ok_;
};

class TBstr {
public:
    // SysFreeString accepts null, so a BSTR that was never filled is released without harm.
    ~TBstr() { SysFreeString(text_); }
    BSTR* Out() { return &text_; }
    std::string Text() const
    {
        // The length comes from SysStringLen, so the whole string is copied even past an embedded
        // null.
        return text_ ? Narrow(std::wstring(text_, SysStringLen(text_))) : std::string();
    }

private:
    BSTR text_ = nullptr;
};

HRESULT OpenPolicy(TComPtr<INetFwPolicy2>& policy)
{
    return CoCreateInstance(kPolicyClass, nullptr, CLSCTX_INPROC_SERVER, kPolicyInterface,
                            reinterpret_cast<void**>(policy.Out()));
}

void ReadRule(IDispatch* item, std::vector<TFirewallRule>& rules)
{
    TComPtr<INetFwRule> rule;
    // An item that is not a rule is skipped without an error.
    if (FAILED(item->QueryInterface(kRuleInterface, reinterpret_cast<void**>(rule.Out()))))
        return;
    // Each property is read on its own; one that fails leaves that field as TFirewallRule sets it,
    // and the rule is still added.
    TFirewallRule read;
    TBstr application;
    if (SUCCEEDED(rule->get_ApplicationName(application.Out())))
        read.ApplicationName = application.Text();
    long profiles = 0;
    if (SUCCEEDED(rule->get_Profiles(&profiles)))
        read.Profiles = static_cast<std::int32_t>(profiles);
    VARIANT_BOOL enabled = VARIANT_FALSE;
    if (SUCCEEDED(rule->get_Enabled(&enabled)))
        read.Enabled = enabled != VARIANT_FALSE;
    NET_FW_ACTION action = NET_FW_ACTION_BLOCK;
    if (SUCCEEDED(rule->get_Action(&action)))
        read.Action = static_cast<std::int32_t>(action);
    rules.push_back(read);
}

} // namespace

std::int32_t TWinFirewallPolicy::CurrentProfileTypes(std::int32_t& types)
{
    // Zeroed first so a failed call reports no profile types.
    types = 0;
    TComScope com;
    TComPtr<INetFwPolicy2> policy;
    HRESULT result = OpenPolicy(policy);
    if (FAILED(result))
        return result;
    long current = 0;
    result = policy->get_CurrentProfileTypes(&current);
    if (SUCCEEDED(result))
        types = static_cast<std::int32_t>(current);
    // Any success code is reported as 0.
    return SUCCEEDED(result) ? 0 : result;
}

std::int32_t TWinFirewallPolicy::Rules(std::vector<TFirewallRule>& rules)
{
    // Cleared first so a failed call leaves an empty list.
    rules.clear();
    TComScope com;
    TComPtr<INetFwPolicy2> policy;
    HRESULT result = OpenPolicy(policy);
    if (FAILED(result))
        return result;
    TComPtr<INetFwRules> list;
    result = policy->get_Rules(list.Out());
    if (FAILED(result))
        return result;
    TComPtr<IUnknown> unknown;
    result = list->get__NewEnum(unknown.Out());
    if (FAILED(result))
        return result;
    TComPtr<IEnumVARIANT> items;
    result = unknown->QueryInterface(kEnumVariantInterface, reinterpret_cast<void**>(items.Out()));
    if (FAILED(result))
        return result;
    for (;;) {
        VARIANT item;
        // Initialised before Next so VariantClear is valid whatever Next returns.
        VariantInit(&item);
        ULONG fetched = 0;
        // Next returns S_FALSE at the end of the list; anything but S_OK with one item fetched
        // ends the loop.
        if (items->Next(1, &item, &fetched) != S_OK || fetched != 1)
            break;
        // Items that are not dispatch objects are skipped.
        if (item.vt == VT_DISPATCH && item.pdispVal)
            ReadRule(item.pdispVal, rules);
        // Releases the reference Next handed out, once per fetched item.
        VariantClear(&item);
    }
    // Rules that could not be read are not reported; the call still returns 0.
    return 0;
}
