#include "pages/AboutLink.h"

#include "common/MakerInfo.h"
#include "pages/PageText.h"

namespace {

const size_t MaxCampaignLength = 99;
const size_t MaxAddressLength = 259;

// "QORL Video Filter (beta) [x]" becomes "QORL-Video-Filter": no parenthesised remark, and
// no characters that would read as separators in the address.
std::string CampaignText(const std::string& helpName) {
    std::string campaign = helpName.substr(0, MaxCampaignLength);
    const size_t parenthesis = campaign.find('(');
    if (parenthesis != std::string::npos) {
        campaign.erase(parenthesis);
        while (!campaign.empty() && campaign.back() == ' ') {
            campaign.pop_back();
        }
    }
    return ReplaceCharacters(campaign, " /.[]", "---()");
}

} // namespace

std::string AboutLinkAddress(const std::string& helpName, const char* productTag) {
    const std::string campaign = CampaignText(helpName);
    const std::string address = std::string(QMV_MAKER_WEB_ADDRESS) + "?utm_source=" + productTag +
                                "&utm_medium=about_dialog&utm_campaign=" + campaign +
                                "&SrcOrigin=" + campaign;
    return address.substr(0, MaxAddressLength);
}
