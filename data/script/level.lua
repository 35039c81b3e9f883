-- The level: a walled field seven cells long. The hero and the partner
-- fight their way past imps and golems to the gate on the platform at the
-- far end; the elder by the path has a word for them, and a potion lies
-- on the way.
local Z = ...
local action, ai, commands, enemy, machine, terrain, widget =
    Z.action, Z.ai, Z.commands, Z.enemy, Z.machine, Z.terrain, Z.widget
local cast, log = Z.cast, Z.log

local level = {}

local GATE_X = 103          -- reaching this x on the platform clears the level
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
    local function onHit(node, kind, damage, life)
        log(string.format("enemy hit %s damage %d life %d", kind, damage, life))
        if life <= 0 then
            state.downs = state.downs + 1
            log(string.format("enemy down %s (%d down)", kind, state.downs))
        end
    end
    local function make(kind)
        nextId = nextId + 1
        local controller = ai.createEnemyAI and function() return ai.createEnemyAI(2.0, 12.0, false) end
        return cast.enemy(kind, nextId, fx, {controller = controller, onHit = onHit})
    end
    if enemy.createEnemyLauncher then
        local launcher = enemy.createEnemyLauncher(6, 4, 0, function(node, spawned)
            log((spawned and "enemy spawned " or "enemy put back ") .. tostring(machine.getNameOf(node)))
        end)
        for _, e in ipairs(ENEMIES) do
            local kind = e[1]
            enemy.addEnemyToLauncher(launcher, e[2], e[3], commands.createLuaFactory(function()
                return make(kind)
            end), kind == "golem")
        end
        commands.addChild(scene, launcher)
    else
        for _, e in ipairs(ENEMIES) do
            local m = make(e[1])
            action.addEnemy(scene, m)
            commands.setPosition(m, vector(e[2], e[3], 1.5))
        end
    end
end

-- The partner follows the hero and fights beside her when the modules
-- have a partner controller.
local function addPartner(scene, fx)
    if not ai.createPartnerAI then return end
    local m = cast.friend("mira", 2, 0.55, 1.71, ai.createPartnerAI(0, cast.IDLE, cast.RUN), fx)
    action.addPlayer(scene, m)
    commands.setPosition(m, vector(3, -2, 1.2))
end

-- The elder stands by the path.
local function addElder(scene, fx)
    local m = cast.friend("elder", 3, 0.6, 1.71, ai.createTalkableAI and ai.createTalkableAI(), fx)
    action.addTalkable(scene, m)
    commands.setPosition(m, vector(12, 4, 1.2))
    return m
end

function level.scene()
    local scene = action.createActionScene(0, 0)
    local fx = Z.effects.register(scene)
    local state = {time = 0, downs = 0, over = nil}
    addField(scene)

    local input = widget.getInputOf(0)
    action.addInput(scene, input)
    action.setInputState(input, false)
    local hero = cast.hero(input, fx, {
        log = log,
        onHit = function(damage, life) log(string.format("hero hit damage %d life %d", damage, life)) end,
    })
    action.addPlayer(scene, hero)
    commands.setPosition(hero, vector(4, 0, 1))
    action.setCameraFocus(scene, 1)

    addPartner(scene, fx)
    addElder(scene, fx)
    addEnemies(scene, fx, state)

    -- The referee: the clock, the gate, and the end of the hero.
    local lastCell = 0
    local ending = 0
    action.addWidget(scene, widget.createLuaAnimator(function(td)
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
        local p = commands.getPosition(hero)
        local x, y = commands.unpackVector(p)
        local cell = math.floor(x / 16)
        if cell ~= lastCell then
            lastCell = cell
            log(string.format("hero enters cell %d at (%.1f, %.1f)", cell, x, y))
        end
        if x >= GATE_X then
            state.over = "clear"
            local seconds = state.time / FPS
            local best = level.bestTime()
            log(string.format("level cleared in %.1f s", seconds))
            if not best or seconds < best then widget.writeFile(BEST_FILE, string.format("%.1f", seconds)) end
        elseif machine.getLifeOf(hero) <= 0 then
            state.over = "game over"
            log("game over")
        end
        return false
    end))

    action.playMusic("bgm/field.ogg")
    log("level entered")
    return scene
end

return level
