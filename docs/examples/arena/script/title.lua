-- The title: the name, the best score and a menu; also the helpers for
-- text on the screen and menus that the arena uses.
local Z = ...
local action, commands, machine, widget = Z.action, Z.commands, Z.machine, Z.widget
local T = {}
local BEST, OPTIONS = "best.txt", "options.txt"

-- A number kept in a script text file beside the game (0 when there is none).
local function readNumber(path, default)
    if not widget.fileExists(path) then return default end
    return tonumber(widget.readFile(path) or "") or default
end

function T.saveBest(score)
    if score <= readNumber(BEST, 0) then return false end
    widget.writeFile(BEST, tostring(score))
    return true
end

-- A machine that shows widget `w` at anchors x, y (-1..1).
function T.show(scene, w, x, y)
    local node = machine.createMachine()
    machine.setCommandToMachine(node, widget.createWidgetRenderer(w))
    commands.setPosition(node, commands.createVector(x, y, 0))
    action.addWidget(scene, node)
    return node
end

-- A list box of `items` in a window, centred; choose(row, box) answers true
-- to keep it. CANCEL calls choose(-1) and always closes it.
function T.menu(scene, font, input, items, choose)
    local box = widget.createPageBoxWidget(#items, 1, #items)
    for i, text in ipairs(items) do
        widget.setWidgetToGrid(box, i - 1, 0, widget.createFontWidget(font, text, 0x202040FF))
    end
    local renderer = widget.createWidgetRenderer(widget.createWindowWidget(box))
    local listener = widget.listenListBoxButton(renderer, box, input, function(row) return choose(row, box) end)
    local menu = machine.createMachine()
    local list = commands.createCommandList()
    commands.addToCommandList(list, renderer)
    commands.addToCommandList(list, listener)   -- when it ends, the menu machine leaves
    machine.setCommandToMachine(menu, list)
    action.addWidget(scene, menu)
end

function T.scene()
    action.playMusic("bgm/title.ogg")
    local scene = action.createActionScene(0, 0)
    local big = widget.createFont("font/DejaVuSans.ttf", 48, 0)
    local font = widget.createFont("font/DejaVuSans.ttf", 22, 0)
    local best = readNumber(BEST, 0)
    T.show(scene, widget.createWindowWidget(widget.createFontWidget(big, "Cinder Arena", 0xC04010FF)), 0, 0.6)
    T.show(scene, widget.createFontWidget(font, "Best score: " .. best, 0x404040FF), 0, -0.85)
    print("arena: title best " .. best)

    -- The menu reads player 0's device in menu mode (the arena sets action mode again).
    local input = widget.getInputOf(0)
    action.addInput(scene, input)
    action.setInputState(input, true)
    -- No function reads the music volume back: keep it in a file of our own.
    local music = readNumber(OPTIONS, 4)
    action.setBGMVolume(music, 4)
    local function musicText() return "Music volume " .. music .. "/4" end
    local function open()
        T.menu(scene, font, input, { "Fight", musicText() }, function(row, box)
            if row == 0 then
                print("arena: fight")
                action.setNextScene(Z.arena.scene)
                return false
            elseif row == 1 then
                music = (music + 1) % 5
                action.setBGMVolume(music, 4)
                widget.writeFile(OPTIONS, tostring(music))
                widget.setWidgetToGrid(box, 1, 0, widget.createFontWidget(font, musicText(), 0x202040FF))
                return true
            end
            open()              -- cancelled: the title keeps a menu
            return false
        end)
    end
    open()
    return scene
end

return T
