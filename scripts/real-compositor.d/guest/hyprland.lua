-- The guest's compositor: one virtual screen, nothing that moves on its own
-- (no animations), so windows are where the scenario put them at once.
hl.monitor({
    output   = "",
    mode     = "preferred",
    position = "auto",
    scale    = 1,
})

hl.config({
    animations = {
        enabled = false,
    },
    misc = {
        disable_hyprland_logo = true,
        force_default_wallpaper = 0,
    },
})
