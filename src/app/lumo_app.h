// The Lumo edition of the client: its overlay artwork and its web sites.
#pragma once

#include "app/zarvo_client_app.h"

class CLumoApp : public CZarvoClientApp {
public:
    CLumoApp() = default;

    void SetupArtwork() override;
    void SetupLauncher() override;
};
