-- The title: the game's name and a menu chosen with the pointer (left
-- button OK, right button or the space bar back) or a joystick, framed in
-- windows over the field where the game is played.
local Z = ...
local action, commands, commands2, machine, terrain, widget =
    Z.action, Z.commands, Z.commands2, Z.machine, Z.terrain, Z.widget
local cast, log, options = Z.cast, Z.log, Z.options

local title = {}

local INK, RED, GREY, textLines = Z.INK, Z.RED, Z.GREY, Z.textLines

-- A widget on a machine of its own at the anchors (x, y).
local function show(scene, w, x, y)
    local m = machine.createMachine()
    machine.setCommandToMachine(m, cast.listOf { widget.createWidgetRenderer(w) })
    action.addWidget(scene, m)
    commands.setPosition(m, commands.createVector(x, y, 0))
    return m
end

-- Lines of text in one font and colour, one under the other.
local function lines(font, texts, color)
    local rows = {}
    for i, text in ipairs(texts) do rows[i] = {font, text, color} end
    return textLines(rows)
end

local function volumeText(name, quarters) return string.format("%s: %d / 4", name, quarters) end

-- The rows of the menu and what each does. A row's action returns true
-- to keep the menu as it is; `menu` is the shown menu (its page box and
-- its rows). Online the first row goes back to the field: "Play alone"
-- is never offered while connected.
local function rows(scene, menu)
    local function volume(row, name, key, set)
        return function()
            options[key] = (options[key] + 1) % 5
            set(options[key], 4)
            Z.saveOptions()
            log(name:lower() .. " " .. options[key] .. "/4")
            -- The row shows the new value in place: the menu and its focus stay.
            local text = volumeText(name, options[key])
            menu.entries[row + 1][1] = text
            widget.setWidgetToGrid(menu.box, row, 0, widget.createFontWidget(title.font, text, INK))
            return true
        end
    end
    local first = Z.online and {"Back to the field", function() action.setNextScene(Z.level.scene) end}
                  or {"Play alone", function() action.setNextScene(Z.level.scene) end}
    return {
        first,
        {"Key configuration", function() title.configure(scene) return false end},
        {volumeText("Music volume", options.music), volume(2, "Music volume", "music", action.setBGMVolume)},
        {volumeText("Effect volume", options.effects), volume(3, "Effect volume", "effects", action.setSEVolume)},
    }
end

-- The menu: a page box of text rows in a window, the listener on the
-- scene's input. Backing out (right button, space bar) or a click beside
-- the rows leaves the menu where it is: a new one takes the old one's
-- place, and like every new menu it waits for a fresh press.
function title.menu(scene)
    local menu = {}
    local entries = rows(scene, menu)
    menu.entries = entries
    local box = widget.createPageBoxWidget(#entries, 1, #entries)
    for i, e in ipairs(entries) do
        widget.setWidgetToGrid(box, i - 1, 0, widget.createFontWidget(title.font, e[1], INK))
    end
    local renderer = widget.createWidgetRenderer(widget.createWindowWidget(box))
    local m = machine.createMachine()
    local listener = widget.listenListBoxButton(renderer, box, title.input, function(i)
        if i < 0 or not entries[i + 1] then
            log("title menu: back")
            title.menu(scene)
            return false
        end
        log("title menu: " .. entries[i + 1][1])
        return entries[i + 1][2]() == true
    end)
    widget.setListBoxFocusEventHandler(listener, function(node, focus) log("title focus " .. focus) end)
    machine.setCommandToMachine(m, cast.listOf { renderer, listener })
    action.addWidget(scene, m)
    commands.setPosition(m, commands.createVector(0, -0.2, 0))
    menu.box = box
    return menu
end

-- Waits for the first device pressed and makes it player 1's; a joystick
-- then learns which of its buttons attacks. Keyboard keys never choose a
-- device. The menu is away meanwhile, so the press that chooses goes
-- nowhere else; it comes back on the chosen device.
function title.configure(scene)
    local prompt = show(scene, widget.createWindowWidget(
        lines(title.font, {"Press a mouse button", "or a joystick button"}, RED)), 0, -0.2)
    local function done(input)
        action.terminate(prompt)
        -- The detectors read the device itself, its input a frame later:
        -- the menu comes in the next frame, when the input has the press
        -- that chose and so takes it as held.
        local frames = 0
        commands.addChild(scene, widget.createLuaAnimator(function(td)
            if not td then return end
            frames = frames + 1
            if frames < 2 then return false end
            title.menu(scene)
            return true
        end))
        if input ~= title.input then
            action.terminate(title.input)
            title.input = input
            action.addInput(scene, input)
            action.setInputState(input, true)
        end
    end
    -- A joystick pressed is seen by this watcher before the device
    -- detector below takes the same press: then it was that joystick.
    local joystick, watcher
    if action.countJoysticks() > 0 then
        watcher = machine.createMachine()
        machine.setCommandToMachine(watcher, widget.detectJoystick(function(j) joystick = j end))
        action.addWidget(scene, watcher)
    end
    local m = machine.createMachine()
    machine.setCommandToMachine(m, widget.detectInputDevice(0, function()
        if watcher then action.terminate(watcher) end
        if not joystick then
            log("input device chosen: mouse")
            done(title.input)
            return
        end
        log("input device chosen: joystick " .. joystick)
        action.terminate(prompt)
        prompt = show(scene, widget.createWindowWidget(
            lines(title.font, {"Press the joystick button", "that attacks"}, RED)), 0, -0.2)
        local ask = machine.createMachine()
        machine.setCommandToMachine(ask, widget.detectJoystickButtonPress(joystick, function(b)
            action.assignJoystickButton(0, b, 0)
            action.applyJoystickConfig(0)
            log("joystick button " .. b .. " attacks")
            done(widget.getInputOf(0))
        end))
        action.addWidget(scene, ask)
    end))
    action.addWidget(scene, m)
end

-- The field behind the menu, with the hero and her partner standing on it
-- at the lower right and an imp watching them from afar (the camera
-- frames an unseen mark up the field).
local function backdrop(scene)
    title.field = title.field or terrain.loadTerrainSource("stage/field/field.qdm")
    local ground = machine.createTerrainMachine()
    machine.setCommandToMachine(ground, terrain.renderTerrain(title.field))
    commands.addChild(scene, ground)
    local mark = machine.createIDMachine(0)
    machine.setCommandToMachine(mark, commands2.createSimplePosition(0.1))
    action.addPlayer(scene, mark)
    commands.setPosition(mark, commands.createVector(8, 2, 0.9))
    for _, f in ipairs { {"hero", 10.8, -1.2, -0.5}, {"mira", 12.1, -0.2, -0.9}, {"imp", 3.2, 3.5, 0.2} } do
        local m = cast.figure(f[1], -1)
        action.addPlayer(scene, m)
        commands.setPosition(m, commands.createVector(f[2], f[3], 0.9))
        commands.setAngle(m, f[4] - math.pi / 2)
    end
end

function title.scene()
    local scene = action.createActionScene(0, 0)
    Z.effects.register(scene)
    title.font = title.font or widget.createFont("font/DejaVuSans.ttf", 28, 0)
    title.big = title.big or widget.createFont("font/DejaVuSans.ttf", 64, 0)
    title.small = title.small or widget.createFont("font/DejaVuSans.ttf", 20, 0)
    backdrop(scene)
    local heading = textLines { {title.big, "Zarvik", RED}, {title.font, "The Field of Imps", INK} }
    show(scene, widget.createWindowWidget(heading), 0, 0.9)

    title.input = widget.getInputOf(0)
    action.addInput(scene, title.input)
    action.setInputState(title.input, true)
    title.menu(scene)
    -- Online the session goes on meanwhile: what the others do is noted
    -- for the way back to the field.
    if Z.online then Z.onlineScript.listen(scene, {}) end
    local best = Z.level.bestTime()
    if best then
        show(scene, widget.createWindowWidget(
            widget.createFontWidget(title.small, string.format("Best time: %.1f s", best), GREY)), 0, -0.92)
    end
    action.playMusic("bgm/title.ogg")
    log("title entered")
    return scene
end

return title
