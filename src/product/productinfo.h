#pragma once

// Who makes the program and where it lives on the web: shown in the About box and the help
// page footer, and named as the referrer of cloud chat requests.
inline const char *const kProductWebsite = "https://verantis.app";
inline const char *const kAuthorName = "the Verantis contributors";
inline const char *const kSponsorName = "Verantis Project";
inline const char *const kSponsorUrl = kProductWebsite;
