# Run at install time: the prefix may change then (cmake --install --prefix).
# DESTDIR is a staging root and does not count. Warns when the udev rule went
# where udev does not read it.
set(rules_dir "${thermaport_udev_rules_dir}")
if(NOT IS_ABSOLUTE "${rules_dir}")
  set(rules_dir "${CMAKE_INSTALL_PREFIX}/${rules_dir}")
endif()
cmake_path(NORMAL_PATH rules_dir)
string(REGEX REPLACE "(.)/$" "\\1" rules_dir "${rules_dir}")

set(read_by_udev /etc/udev/rules.d /run/udev/rules.d /usr/local/lib/udev/rules.d
                 /usr/lib/udev/rules.d /lib/udev/rules.d)
list(FIND read_by_udev "${rules_dir}" found)
if(found EQUAL -1)
  message(WARNING
    "The udev rule went to ${rules_dir}, where udev does not read it: only root can "
    "open the controller until 60-thermaport.rules is copied to /etc/udev/rules.d "
    "and udev is told (udevadm control --reload-rules && udevadm trigger "
    "--subsystem-match=usb).")
endif()
