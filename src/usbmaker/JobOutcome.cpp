/*
 * Picks a stick job's end text: a message that is not all blanks, returned untrimmed, or else the
 * kind's success text.
 */
#include "usbmaker/JobOutcome.h"

#include "base/Text.h"

std::string StickJobEndText(TTaskKind kind, const std::string& lastError)
{
    const std::string message = Trim(lastError);
    if (!message.empty())
        return lastError;
    return kind == tkUpgradeBootDisk ? "恭喜您，启动U盘升级成功！" : "恭喜您，启动U盘制作成功！";
}
