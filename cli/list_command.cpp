// list: every device listed and read (never written), and the controllers
// among them reported.
#include <sstream>

#include "command.h"

namespace cli {

int Command::List() {
    const Inventory inventory = TakeInventory(progress_);
    if (inventory.failure) return Decline(ListingFailed(*inventory.failure));

    if (options_.json) {
        Json doc = Document("list");
        doc["controllers"] = Json::array();
        for (const auto& f : inventory.controllers) doc["controllers"].push_back(ControllerJson(f));
        doc["exit_status"] = inventory.controllers.empty() ? kExitNoneFound : kExitOk;
        console_.out << doc.dump(2) << '\n';
    } else {
        PrintList(console_.out, inventory.controllers, style_);
    }
    if (!inventory.others.empty()) {
        std::ostringstream lines;
        PrintOthers(lines, inventory.others);
        Note(std::to_string(inventory.others.size()) +
             " other FTDI device(s) left out, not controllers:\n" +
             lines.str().substr(0, lines.str().size() - 1));
    }
    if (inventory.controllers.empty()) {
        Note("No controller found. Check the cable; `lsusb -d 0403:` should list it.");
        return kExitNoneFound;
    }
    return kExitOk;
}

}  // namespace cli
