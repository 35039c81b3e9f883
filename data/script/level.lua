-- The level: a walled field seven cells long. The hero and the partner
-- fight their way past imps and golems to the gate on the platform at the
-- far end; the elder by the path has a word for them, and a potion lies
-- on the way.
local Z = ...
local action, ai, commands, commands2, enemy, machine, terrain, widget =
    Z.action, Z.ai, Z.commands, Z.commands2, Z.enemy, Z.machine, Z.terrain, Z.widget
local cast, log = Z.cast, Z.log

local level = {}

local GATE_X = 104          -- the gate on the platform; passing it clears the level
local BEST_FILE = "best.txt" -- the best time, in seconds
local FPS = 30

local function vector(x, y, z) return commands.createVector(x, y, z) end

-- Where the enemies wait: kind, x, y. The launcher wakes a 16-unit cell
-- when the hero steps into the cell before it, so the first cell (x 0 to
-- 16) and the second (16 to 32) start empty.
local ENEMIES = {
    {"imp", 34, 1}, {"imp", 37, -2}, {"imp", 40, 4}, {"golem", 46, 0},
    {"imp", 52, -3}, {"imp", 56, 4}, {"imp", 60, -1},
    {"golem", 66, -2}, {"imp", 72, 3}, {"imp", 76, -4}, {"golem", 86, 0},
}

function level.bestTime()
    if not widget.fileExists(BEST_FILE) then return nil end
    return tonumber(widget.readFile(BEST_FILE))
end

-- The field: drawn from its model, standing on its triangles and the
-- ground plane.
local function addField(scene)
    local source = terrain.loadTerrainSource("stage/field/field.qdm")
    local ground = machine.createTerrainMachine()
    machine.setCommandToMachine(ground, cast.listOf {
        terrain.renderTerrain(source),
        terrain.addBodyToTerrain(terrain.createTrianglesBodyFromQDT("stage/field/field.qdt", ground)),
        terrain.addBodyToTerrain(terrain.createGroundBody(ground)),
    })
    commands.addChild(scene, ground)
end

-- Enemies: through the launcher when the module has one (nothing before
-- the hero's first step into another cell, then the cells ahead), else all
-- at once.
local function addEnemies(scene, fx, state)
    local nextId = 100
    local function make(kind)
        nextId = nextId + 1
        local controller = ai.createEnemyAI and function() return ai.createEnemyAI(2.0, 12.0, false) end
        local m = cast.enemy(kind, nextId, fx, {controller = controller})
        -- The referee watches its life: hits from this game and, online,
        -- from the others' mirrors alike.
        state.watched[#state.watched + 1] = {node = m, kind = kind, id = nextId}
        -- Online, the host's enemies are mirrored in the other games.
        if Z.online then commands.addChild(m, ai.createUpdateMailSender(Z.online.client, kind)) end
        return m
    end
    if enemy.createEnemyLauncher then
        local launcher = enemy.createEnemyLauncher(6, 4, 0, function(node, spawned)
            log((spawned and "enemy spawned " or "enemy put back ") .. tostring(machine.getNameOf(node)))
            -- One put back comes again as a new node: stop watching this one.
            if not spawned then
                local id = commands.getIDOfAnimator(node)
                for i = #state.watched, 1, -1 do
                    if state.watched[i].id == id then table.remove(state.watched, i) end
                end
            end
        end)
        for _, e in ipairs(ENEMIES) do
            local kind = e[1]
            enemy.addEnemyToLauncher(launcher, e[2], e[3], commands.createLuaFactory(function()
                return make(kind)
            end), kind == "golem")
        end
        if not Z.online then commands.addChild(scene, launcher) end
        return launcher
    else
        for _, e in ipairs(ENEMIES) do
            local m = make(e[1])
            action.addEnemy(scene, m)
            commands.setPosition(m, vector(e[2], e[3], 1.5))
        end
    end
end

-- The partner follows the hero and fights beside her when the modules
-- have a partner controller. Online there is none: the other players are
-- the companions (a partner would live in one game only).
local function addPartner(scene, fx)
    if not ai.createPartnerAI or Z.online then return end
    local m = cast.friend("mira", 2, 0.55, 1.71, ai.createPartnerAI(0, cast.IDLE, cast.RUN), fx)
    action.addPlayer(scene, m)
    commands.setPosition(m, vector(3, -2, 1.2))
    return m
end

local INK = 0x202040FF

-- A still prop drawn from its model: at (x, y, z), turned by `angle`.
local function addProp(scene, path, radius, x, y, z, angle, ...)
    local m = machine.createMachine()
    local skin = commands.createSkinMesh(path .. ".arm", path .. ".qdm")
    machine.setCommandToMachine(m, cast.listOf {
        commands2.createSimpleTransform(radius), commands.createTimer(0), commands.createStandardTimerUpdater(),
        skin, commands.addZRotation(skin), ...
    })
    commands.addChild(scene, m)
    commands.setPosition(m, vector(x, y, z))
    commands.setAngle(m, angle)
    return m
end

-- What the elder says, a window a line, each confirmed with the left
-- button (the right one ends the talk).
local LINES = {
    "Elder: Imps have come down from the hills.",
    "Elder: The gate on the platform leads home. Mind the golems!",
}

local function say(scene, font, talker, elder, i)
    local m = machine.createMachine()
    machine.setCommandToMachine(m, cast.listOf {
        widget.createWidgetRenderer(widget.createWindowWidget(widget.createFontWidget(font, LINES[i], INK))),
        commands.createLuaCallbackCommand(function() log("dialogue shown: " .. LINES[i]) end),
        widget.listenTalkPlayButton(talker, elder, function(ok)
            action.terminate(m)
            if ok and LINES[i + 1] then say(scene, font, talker, elder, i + 1) end
        end),
    })
    commands.setPosition(m, vector(0, -0.8, 0))
    -- Straight to the widgets: a message folder would drop it, as the talk
    -- has taken the hero's controller out of action play.
    action.addWidget(scene, m)
end

-- A notice at the top of the screen for two seconds, once no window is
-- open and no one is in a menu.
local function notice(scene, font, text)
    local m = machine.createMachine()
    machine.setCommandToMachine(m, cast.listOf {
        widget.createWidgetRenderer(widget.createWindowWidget(widget.createFontWidget(font, text, INK))),
        commands.terminateAfterTime(60),
    })
    commands.setPosition(m, vector(0, 0.8, 0))
    commands.addChild(scene, widget.createMessageFolder(m))
end

-- The elder wanders by the path and talks to the hero who comes near.
local function addElder(scene, fx, font)
    local m = cast.friend("elder", 3, 0.6, 1.71, ai.createTalkableAI(), fx, {
        [cast.TALK] = { commands.brake(2) },
    }, {
        commands.receiveTalk(cast.TALK, 0, 3, function(talker, elder) say(scene, font, talker, elder, 1) end),
    }, 1.0)
    action.addTalkable(scene, m)
    commands.setPosition(m, vector(8, 3.5, 1.2))
    return m
end

-- A potion on the path: the hero takes it by pointing at it, and drinks
-- one with 'h'.
local function addPotion(scene, fx, state, font)
    addProp(scene, "item/potion/potion", 0.3, 13, -3, 0.6, 0,
            commands.itemDropMotion(fx.pick, fx.pick, function(picker)
                state.kits = state.kits + 1
                log("item taken: potion (" .. state.kits .. " carried)")
                notice(scene, font, "A potion! 'h' drinks it.")
            end))
end

-- The menu: back to the game, or back to the title.
function level.menu(scene, font, input)
    log("menu opened")
    local entries = {"Resume", "Back to title"}
    local box = widget.createPageBoxWidget(#entries, 1, #entries)
    for i, text in ipairs(entries) do
        widget.setWidgetToGrid(box, i - 1, 0, widget.createFontWidget(font, text, INK))
    end
    local renderer = widget.createWidgetRenderer(widget.createWindowWidget(box))
    local m = machine.createMachine()
    machine.setCommandToMachine(m, cast.listOf {
        renderer,
        widget.listenListBoxButton(renderer, box, input, function(i)
            action.terminate(m)
            if i == 1 then
                log("menu: back to title")
                action.setNextScene(Z.title.scene)
            else
                log("menu: resume")
            end
            return false
        end),
    })
    action.addWidget(scene, m)
end

-- The logger: the Lua heap after a full collection every 30 s of wall-clock
-- time (a leak shows as a heap that keeps growing) and, with "trace=1" in
-- the options, where the hero, the elder and the partner (while she is on
-- the field) are every 8 frames.
local function addLogger(scene, state, hero, partner, elder)
    local start, nextHeap, frames = os.time(), 30, 0
    local function at(node)
        local x, y, z = commands.unpackVector(commands.getPosition(node))
        return string.format("%.2f %.2f %.2f life %d", x, y, z, machine.getLifeOf(node))
    end
    commands.addChild(scene, widget.createLuaAnimator(function(td)
        if not td then return end
        local seconds = os.difftime(os.time(), start)
        if seconds >= nextHeap then
            collectgarbage("collect")
            log(string.format("lua heap %d KB at %d s", math.floor(collectgarbage("count")), seconds))
            nextHeap = (math.floor(seconds / 30) + 1) * 30
        end
        frames = frames + td
        if Z.options.trace and frames >= 8 then
            frames = 0
            log("trace hero " .. at(hero) .. " elder " .. at(elder) ..
                (partner and not state.partnerGone and " mira " .. at(partner) or ""))
        end
        return false
    end))
end

function level.scene()
    local scene = action.createActionScene(0, 0)
    local fx = Z.effects.register(scene)
    local state = {time = 0, downs = 0, over = nil, watched = {}, kits = 0}
    local font = widget.createFont("font/DejaVuSans.ttf", 22, 0)
    addField(scene)

    local input = widget.getInputOf(0)
    action.addInput(scene, input)
    action.setInputState(input, false)
    local hero = cast.hero(input, fx, {
        log = log,
        onHit = function(damage, life) log(string.format("hero hit damage %d life %d", damage, life)) end,
        -- A potion gives back 40 of her life.
        drink = function(node)
            if state.kits <= 0 then return end
            state.kits = state.kits - 1
            machine.addLifeOf(node, 40)
            log("hero drinks a potion, life " .. machine.getLifeOf(node))
        end,
    })
    commands.addChild(hero, commands.createFirstAidKitAnimator(function() return state.kits end))
    action.addPlayer(scene, hero)
    commands.setPosition(hero, vector(4, 0, 1))
    action.setCameraFocus(scene, 1)

    local partner = addPartner(scene, fx)
    local elder = addElder(scene, fx, font)
    addPotion(scene, fx, state, font)
    local launcher = addEnemies(scene, fx, state)
    if Z.online then Z.online.start(scene, hero, launcher) end

    -- The gate on the platform; walking through it clears the level.
    addProp(scene, "stage/gate/gate", 2, GATE_X, 0, 1, math.pi / 2)
    local stair = commands.createStair(1.2, 4, 1, function()
        if state.over then return end
        state.over = "clear"
        local seconds = state.time / FPS
        local best = level.bestTime()
        log(string.format("level cleared in %.1f s", seconds))
        if not best or seconds < best then widget.writeFile(BEST_FILE, string.format("%.1f", seconds)) end
    end)
    commands.addChild(scene, stair)
    commands.setPosition(stair, vector(GATE_X, 0, 1))

    -- The menu on the space bar; the world goes on behind it.
    commands.listenMenuButton(hero, function(player) level.menu(scene, font, input) end)

    -- The referee: the clock, the enemies' lives, the cells and the end of
    -- the hero. Not a widget: talk waits for the widgets to be gone.
    local lastCell = 0
    local ending = 0
    local partnerDown = 0
    commands.addChild(scene, widget.createLuaAnimator(function(td)
        if not td then return end
        if state.over then
            ending = ending + td
            if ending >= 60 then
                action.setNextScene(Z.title.scene)
                return true
            end
            return false
        end
        state.time = state.time + td
        for i = #state.watched, 1, -1 do
            local w = state.watched[i]
            local life = machine.getLifeOf(w.node)
            if w.life and life < w.life then
                log(string.format("enemy hit %s %d damage %d life %d", w.kind, w.id, w.life - life, life))
                if life <= 0 then
                    state.downs = state.downs + 1
                    log(string.format("enemy down %s (%d down)", w.kind, state.downs))
                    table.remove(state.watched, i)
                end
            end
            w.life = life
        end
        local p = commands.getPosition(hero)
        local x, y = commands.unpackVector(p)
        local cell = math.floor(x / 16)
        if cell ~= lastCell then
            lastCell = cell
            log(string.format("hero enters cell %d at (%.1f, %.1f)", cell, x, y))
        end
        -- A fallen partner leaves the field after two seconds: the camera
        -- frames every player, so she would hold the hero back.
        if partner and not state.partnerGone and machine.getLifeOf(partner) <= 0 then
            partnerDown = partnerDown + td
            if partnerDown >= 60 then
                state.partnerGone = true
                action.terminate(partner)
                log("partner fell")
            end
        end
        if machine.getLifeOf(hero) <= 0 then
            state.over = "game over"
            log("game over")
        end
        return false
    end))

    addLogger(scene, state, hero, partner, elder)

    action.playMusic("bgm/field.ogg")
    -- What a harness driving the level reaches for.
    level.current = {scene = scene, fx = fx, hero = hero}
    log("level entered")
    return scene
end

return level
